// The library's file-descriptor reader on arbitrary blobs: a malformed blob
// is std::invalid_argument with nothing left allocated (LeakSanitizer checks
// it); a sound one becomes a TavFile that releases cleanly.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "descriptors/DescriptorReader.h"
#include "descriptors/DescriptorRelease.h"

namespace {

// The tree release frees the keys and memos through the file's own arrays.
class Registrar : public Tavoren::IDescriptorRegistrar {
public:
    void AddTavKey(TavKey*, int32_t) noexcept override {}
    void AddTavMemo(TavMemo*, int32_t) noexcept override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Registrar registrar;
    Tavoren::DescriptorReader reader(registrar);
    std::string driver;
    try {
        const Tavoren::TavFileTreePtr file(reader.NewTavFile(std::span(data, size), driver));
        // Copying a descriptor it built itself must succeed.
        std::string copyDriver;
        const Tavoren::TavFileTreePtr copy(reader.NewTavFile(*file, driver.c_str(), 0, copyDriver));
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
