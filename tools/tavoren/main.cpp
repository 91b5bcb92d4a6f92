// The `tavoren` command-line tool: one program for the declaration files of
// an application and the data stored through them. Every subcommand lives
// in a source file of its own and registers itself below.
#include <CLI/CLI.hpp>
#include <iostream>

#include "declarations/DeclarationError.h"
#include "tools/tavoren/Commands.h"

int main(int argc, char** argv) {
    try {
        CLI::App app("Declaration files and stored data of tavoren-fileio programs", "tavoren");
        app.require_subcommand(1);

        TavorenTool::AddGenCommand(app);
        TavorenTool::AddCheckCommand(app);
        TavorenTool::AddDumpCommand(app);
        TavorenTool::AddCopyCommand(app);
        TavorenTool::AddEvalCommand(app);

        try {
            app.parse(argc, argv);
        } catch (const CLI::ParseError& e) {
            return app.exit(e);
        }
    } catch (const TavorenDeclarations::DeclarationError& e) {
        std::cerr << e.what() << '\n';
        return 1;
    } catch (const TavorenTool::CommandFailed& e) {
        std::cerr << "tavoren: " << e.what() << '\n';
        return e.ExitCode();
    } catch (const std::exception& e) {
        std::cerr << "tavoren: " << e.what() << '\n';
        return 1;
    } catch (...) {
        std::cerr << "tavoren: an unknown failure\n";
        return 1;
    }
    return 0;
}
