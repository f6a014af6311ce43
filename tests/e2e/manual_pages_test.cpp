// The manual pages against the programs: every option `--help` lists has an entry in
// the page, every option the page describes is one `--help` lists, and groff reads
// both pages without a warning.
#include "tests/e2e/shell_util.h"
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

namespace {

using e2e::Quote;
using e2e::Shell;

bool NameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Every "--name" in a text; in man source the hyphens are written "\-".
std::set<std::string> OptionNames(std::string text) {
    for (size_t at; (at = text.find("\\-")) != std::string::npos;) text.replace(at, 2, "-");
    std::set<std::string> names;
    for (size_t at = 0; (at = text.find("--", at)) != std::string::npos;) {
        size_t end = at + 2;
        while (end < text.size() && NameChar(text[end])) ++end;
        bool wholeWord = at == 0 || !NameChar(text[at - 1]);
        if (wholeWord && end > at + 2 && text[at + 2] != '-') names.insert(text.substr(at, end - at));
        at = end;
    }
    return names;
}

// The options a man page describes: the names in the tag line of each .TP entry
// (examples and running text may mention options without describing them).
std::set<std::string> PageOptions(const std::string& page) {
    std::istringstream in(page);
    std::string line, tags;
    bool tagNext = false;
    while (std::getline(in, line)) {
        if (line.rfind(".\\\"", 0) == 0) continue;   // a comment
        if (tagNext) tags += line + "\n";
        tagNext = line == ".TP";
    }
    return OptionNames(tags);
}

// "--log" as man source writes it: "\-\-log".
std::string ManSpelling(const std::string& name) {
    std::string out;
    for (char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Program {
    const char* Name;             // as built
    const char* Page;             // in the source tree
    const char* Shown = nullptr;  // the name it calls itself (--version), when not Name
};
const Program Programs[] = {{"KALMO", "man/kalmo.1"}, {"KALMOSET", "man/kalmoset.1"}, {"KALMORUN", "man/kalmorun.1"},
                            {"tools/ansiview", "man/kalmo-view.1", "kalmo-view"}};

TEST(ManualPages, ListTheOptionsOfHelpAndNoOthers) {
    for (const Program& program : Programs) {
        std::string help = Shell(Quote(KALMO_BINARY_DIR "/" + std::string(program.Name)) + " --help 2>&1");
        std::string page = ReadFile(KALMO_SOURCE_DIR "/" + std::string(program.Page));
        ASSERT_FALSE(page.empty()) << program.Page << " is missing";
        std::set<std::string> inHelp = OptionNames(help), inPage = PageOptions(page);
        ASSERT_GT(inHelp.size(), 3u) << program.Name << " --help printed:\n" << help;
        for (const std::string& name : inHelp)
            EXPECT_TRUE(inPage.count(name))
                << "option " << name << " is in `" << program.Name << " --help` but missing from " << program.Page
                << ": add a .TP entry under OPTIONS whose tag line names it (`.B " << ManSpelling(name) << "`)";
        for (const std::string& name : inPage)
            EXPECT_TRUE(inHelp.count(name)) << "option " << name << " is described in " << program.Page
                                            << " but missing from `" << program.Name << " --help`";
    }
}

// A newcomer reads the README first: every option of either program's --help is named
// there too (--help and --version aside).
TEST(ManualPages, ReadmeNamesEveryOptionOfHelp) {
    std::string readme = ReadFile(KALMO_SOURCE_DIR "/README.md");
    ASSERT_FALSE(readme.empty());
    for (const Program& program : Programs) {
        std::string help = Shell(Quote(KALMO_BINARY_DIR "/" + std::string(program.Name)) + " --help 2>&1");
        std::set<std::string> names = OptionNames(help);
        ASSERT_GT(names.size(), 3u) << program.Name << " --help printed:\n" << help;
        for (const std::string& name : names) {
            if (name == "--help" || name == "--version") continue;
            EXPECT_TRUE(OptionNames(readme).count(name))
                << "option " << name << " of `" << program.Name << " --help` is not in README.md";
        }
    }
}

// The page's header names the version the program prints.
TEST(ManualPages, CarryTheProgramsVersion) {
    for (const Program& program : Programs) {
        std::string version = Shell(Quote(KALMO_BINARY_DIR "/" + std::string(program.Name)) + " --version 2>&1");
        std::string prefix = std::string(program.Shown ? program.Shown : program.Name) + " ";
        ASSERT_EQ(version.rfind(prefix, 0), 0u) << version;
        version = version.substr(prefix.size());
        while (!version.empty() && version.back() == '\n') version.pop_back();
        std::string page = ReadFile(KALMO_SOURCE_DIR "/" + std::string(program.Page));
        std::string header = page.substr(0, page.find('\n'));
        EXPECT_NE(header.find("\"Kalmora " + version + "\""), std::string::npos)
            << program.Page << " says " << header << " but " << program.Name << " --version says " << version;
    }
}

// The link options that --help lists after "options after a comma:" (up to the ";"),
// e.g. telnet, utf8, irq=N; "=N" is dropped.
std::set<std::string> LinkOptions(const std::string& help) {
    std::set<std::string> names;
    size_t at = help.find("options after a comma:");
    if (at == std::string::npos) return names;
    at += 22;
    std::string list = help.substr(at, help.find(';', at) - at);
    std::string word;
    for (char c : list + ",") {
        if (c == ',' || c == ' ' || c == '\n') {
            if (!word.empty()) names.insert(word.substr(0, word.find('=')));
            word.clear();
        } else {
            word += c;
        }
    }
    return names;
}

TEST(ManualPages, DescribeEveryLinkOption) {
    std::string help = Shell(Quote(KALMO_BINARY_DIR "/KALMO") + " --help 2>&1");
    std::string page = ReadFile(KALMO_SOURCE_DIR "/man/kalmo.1");
    std::set<std::string> options = LinkOptions(help);
    ASSERT_TRUE(options.count("telnet") && options.count("utf8")) << "the --com help lists no link options after \"options after a comma:\" (the phrase this test "
        << "reads up to the \";\"); it printed:\n" << help;
    for (const std::string& name : options) {
        bool bold = page.find(".B " + name + "\n") != std::string::npos ||
                    page.find(".BI " + name + "=") != std::string::npos ||
                    page.find(".BR " + name + " ") != std::string::npos ||
                    page.find("\\fB" + name) != std::string::npos;
        EXPECT_TRUE(bold) << "link option " << name << " (after a comma in --comN=SPEC) is in `KALMO --help` but "
                          << "missing from man/kalmo.1: describe it in the --com entry (as `.B " << name << "`)";
    }
}

TEST(ManualPages, GroffFindsNothingToWarnAbout) {
    ASSERT_EQ(std::system("groff -v >/dev/null 2>&1"), 0) << "groff is not installed (scripts/install-deps)";
    for (const Program& program : Programs) {
        std::string path = KALMO_SOURCE_DIR "/" + std::string(program.Page);
        std::string warnings = Shell("groff -man -ww -z " + Quote(path) + " 2>&1");
        EXPECT_EQ(warnings, "") << program.Page;
    }
}

// The extraction itself: a tag names an option, running text and examples do not.
TEST(ManualPages, OptionsAreTakenFromTagLinesOnly) {
    std::string page =
        ".TP\n.BI \\-\\-drive= X = /path\nMaps \\-\\-mentioned.\n.TP\n"
        "\\fB\\-\\-com1=\\fISPEC\\fR .\\|.\\|. \\fB\\-\\-com4=\\fISPEC\\fR\ntext\n.SH EXAMPLES\nkalmo \\-\\-example\n";
    EXPECT_EQ(PageOptions(page), (std::set<std::string>{"--com1", "--com4", "--drive"}));
    EXPECT_EQ(OptionNames("  --console=auto|none  x--y ---z --drive X=/p --mode7\n"),
              (std::set<std::string>{"--console", "--drive", "--mode7"}));
}

// The BBS table of the README and the man page's EXAMPLES give the same command lines:
// every row's command (its first code span that is a whole command line) is an example.
TEST(ManualPages, ExamplesHoldTheCommandOfEveryBbsRow) {
    std::string readme = ReadFile(KALMO_SOURCE_DIR "/README.md");
    std::string page = ReadFile(KALMO_SOURCE_DIR "/man/kalmo.1");
    size_t examples = page.find(".SH EXAMPLES");
    ASSERT_NE(examples, std::string::npos);
    std::string shown = page.substr(examples, page.find(".SH SEE ALSO") - examples);
    for (auto [from, to] : {std::pair<std::string, std::string>{"\\-", "-"}, {"\\(dq", "\""}, {"\\(aq", "'"},
                            {"\\e", "\\"}})
        for (size_t at; (at = shown.find(from)) != std::string::npos;) shown.replace(at, from.size(), to);
    size_t table = readme.find("| BBS, mode | the BBS's door command |");
    ASSERT_NE(table, std::string::npos) << "the README's BBS table";
    std::istringstream rows(readme.substr(table));
    std::string row;
    int commands = 0;
    std::getline(rows, row);   // the heading
    std::getline(rows, row);   // |---|
    while (std::getline(rows, row) && row.rfind("| ", 0) == 0) {
        size_t second = row.find(" | ");
        std::string cell = row.substr(second + 3, row.find(" | ", second + 3) - second - 3);
        for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at + 1)) {
            size_t end = cell.find('`', at + 1);
            if (end == std::string::npos) break;
            std::string command = cell.substr(at + 1, end - at - 1);
            at = end;
            if (command.rfind("KALMO ", 0) != 0 && command.rfind("/srv/bbs/doors/kalmora/", 0) != 0) continue;
            for (size_t bar; (bar = command.find("\\|")) != std::string::npos;) command.replace(bar, 2, "|");
            ++commands;
            EXPECT_NE(shown.find(command), std::string::npos)
                << "the README row \"" << row.substr(2, second - 2) << "\" runs `" << command
                << "`, which is not among the EXAMPLES of man/kalmo.1";
            break;
        }
    }
    EXPECT_GT(commands, 12) << "the BBS rows with a command line";
}

}  // namespace
