// Writes the seed corpora of the blob and structure targets from
// declarations like the tests' own: files with every field type, groups,
// arrays, keys, MEMOs and BLOBs, and views with projections, key and
// expression joins, nested joins, filter and order. Run it after a change to
// the blob formats:
//   build/fuzz/bin/fuzz/fuzz_seed_writer fuzz/corpus
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "descriptors/FileDeclaration.h"
#include "descriptors/ViewDeclaration.h"
#include "views/ViewDescriptorReader.h"

namespace {

using TavorenCompilerFile::FileDeclaration;
using TavorenCompilerFile::ViewDeclaration;

// Replaces a seed of the same name, since opening the stream truncates it, but leaves other files
// alone: after a seed is renamed, its old file stays in the corpus.
void Write(const std::filesystem::path& dir, const std::string& name,
           const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(dir);
    // Binary mode keeps a blob byte of 0x0A from being widened to CR LF on Windows.
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// The views in main refer to this declaration by text, as A:Id and A:Name, so a changed prefix or
// field name must be changed there too.
FileDeclaration Primary() {
    FileDeclaration a("A");
    a.Prefix("A").Driver("MEMORY").Long("Id").String("Name", 20).Key("K", {"+Id"});
    return a;
}

// KB has the single component AId, which is why a key join on it passes one value, such as A:Id.
FileDeclaration Joined() {
    FileDeclaration b("B");
    b.Prefix("B").Driver("MEMORY").Long("Id").Long("AId").Key("KB", {"+AId"});
    return b;
}

// Every field type, a group with an array inside, keys of every kind, a MEMO
// and a BLOB, and the file attributes.
FileDeclaration Everything() {
    FileDeclaration f("ALL");
    f.Prefix("ALL").Driver("SQLITE").DriverString("/journal=wal").Name("all.db").Create().Thread();
    f.Byte("B").SByte("SB").Short("S").UShort("US").Long("L").ULong("UL").SReal("SR").Real("R");
    f.BFloat4("F4").BFloat8("F8").Date("D").Time("T").DateTime("DT").Decimal("DEC", 9, 2);
    f.PDecimal("PDEC", 7, 3)
        .String("STR", 12)
        .Picture("@s12")
        .CString("CSTR", 8)
        .PString("PSTR", 6);
    // Dim comes before End, so the array belongs to the group; ARR follows End and stands outside
    // it, with two dimensions of 2 and 3, six elements.
    f.Group("G").Long("GL").String("GS", 4).Dim({3}).End();
    f.Long("ARR").Dim({2, 3});
    // Attributes follow the key they belong to: Primary goes with BYL, Dup and NoCase with BYSTR,
    // which also mixes a descending and an ascending component.
    f.Key("BYL", {"+L"}).Primary().Key("BYSTR", {"-STR", "+L"}).Dup().NoCase();
    f.Key("BYD", {"+D"}).Opt().Key("DYN").Index("IDX", {"+S"});
    f.Memo("NOTES", 200).Blob("PHOTO").Binary();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    // Anything but exactly one argument ends with status 2 before a file is written.
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " <corpus folder>\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const FileDeclaration a = Primary();
    const FileDeclaration b = Joined();
    const FileDeclaration all = Everything();
    Write(root / "FileBlobReader", "primary", a.Blob());
    Write(root / "FileBlobReader", "joined", b.Blob());
    Write(root / "FileBlobReader", "every-type", all.Blob());

    // Each name becomes a file name in two corpus folders, so it must be unique within this list.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> views;
    views.emplace_back("primary-alone", ViewDeclaration(a).Blob());
    views.emplace_back("key-join", ViewDeclaration(a)
                                       .Project({"A:Id", "A:Name"})
                                       .JoinKey(b, "KB", {"A:Id"})
                                       .Inner()
                                       .End()
                                       .Blob());
    // The filter already names B:Id although B is joined further down the chain.
    views.emplace_back("file-join-filter-order", ViewDeclaration(a)
                                                     .Filter("A:Id > 1 AND B:Id <> 0")
                                                     .Order("-A:Name, +A:Id")
                                                     .JoinFile(b, "B:AId = A:Id")
                                                     .Project({"B:Id"})
                                                     .End()
                                                     .Blob());
    // The second join opens before the first one's End, so it nests under B; after both Ends, the
    // third join hangs from the primary file again. The spelled-out vector type passes a number
    // where the other key joins pass field names.
    views.emplace_back("nested-joins", ViewDeclaration(a)
                                           .JoinKey(b, "KB", {"A:Id"})
                                           .JoinFile(a, "A:Id = B:Id")
                                           .End()
                                           .End()
                                           .JoinKey(b, "KB", std::vector<int32_t>{-1})
                                           .End()
                                           .Blob());
    for (const auto& [name, blob] : views) {
        Write(root / "ViewBlobReader", name, blob);
        // A blob the reader rejects throws std::invalid_argument, which nothing here catches, so
        // the run stops with that view's blob already written.
        const Tavoren::ViewDescriptorReader reader(blob);
        const auto structure = reader.Structure();
        // Only the structure region is stored, because the engine's parser takes those bytes
        // without the rest of the blob.
        Write(root / "ViewStructure", name, {structure.begin(), structure.end()});
    }
    return 0;
}
