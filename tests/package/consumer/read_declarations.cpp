// Reads the consumer's declaration file at run time through the installed
// Tavoren::declarations and checks what it declares.
//
// Usage: read_declarations items.toml
#include <cstdio>
#include <exception>

#include "declarations/DeclarationSet.h"
#include "declarations/RecordLayout.h"

// Exits 0 when the declarations hold, 1 when they cannot be loaded, lack the file or fail the
// check, and 2 on a wrong number of arguments.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: read_declarations DECLARATIONS\n");
        return 2;
    }
    try {
        const auto set = TavorenDeclarations::DeclarationSet::Load(argv[1]);
        const auto* items = set.FindFile("item");
        if (items == nullptr) {
            std::fprintf(stderr, "read_declarations: no file Item\n");
            return 1;
        }
        const TavorenDeclarations::RecordLayout layout(*items);
        // No result is looked at, so a disagreement can show only as an exception, which ends in
        // exit code 1 below.
        layout.CheckAgainstDescriptor(*items);
        std::printf("declarations: file Item, %d-byte record, key %s\n", layout.Size(),
                    items->Keys().front()->GetLabel().value_or("?").c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "read_declarations: %s\n", e.what());
        return 1;
    }
}
