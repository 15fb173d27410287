// The XScreenSaver description follows XScreenSaver's own: one switch per check box, a "Written by" line, and every switch of the lines README and manual give understood.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Read(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

const std::string kDescription = Read(HV_SOURCE_DIR "/packaging/hollyvane-christmas.xml");

std::vector<std::string> Matches(const std::string& text, const std::regex& pattern, int group = 0)
{
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[group]);
    return found;
}

// XScreenSaver's settings application reads a check box from its arg-set switch when it has one
// and from arg-unset only otherwise: with both, the arg-unset switch on a line is not recognised.
TEST(XScreenSaverDescription, EachCheckBoxHasOneSwitch)
{
    ASSERT_FALSE(kDescription.empty());
    const std::vector<std::string> booleans = Matches(kDescription, std::regex("<boolean[^>]*>"));
    ASSERT_FALSE(booleans.empty());
    for (const std::string& b : booleans) {
        SCOPED_TRACE(b);
        const bool set = b.find("arg-set=") != std::string::npos;
        const bool unset = b.find("arg-unset=") != std::string::npos;
        EXPECT_NE(set, unset);
    }
}

TEST(XScreenSaverDescription, SaysWhoWroteItAndWhen)
{
    EXPECT_TRUE(std::regex_search(kDescription, std::regex("\nWritten by [^\n;]+; [0-9]{4}\\.\n")));
}

// Every switch of the "programs:" line the README and the manual tell users to write is one
// the description names, so the settings application shows that line in its controls.
TEST(XScreenSaverDescription, TheDocumentedLinesAreUnderstood)
{
    std::vector<std::string> known = Matches(kDescription, std::regex("\\s(arg|arg-set|arg-unset)=\"([^\" ]*)"), 2);
    const std::string readme = Read(HV_SOURCE_DIR "/README.md");
    std::string manual = Read(HV_SOURCE_DIR "/packaging/hollyvane-christmas.6.in");
    manual = std::regex_replace(manual, std::regex("\\\\-"), "-");
    const std::regex line("\"Hollyvane Christmas\"\\s+hollyvane-christmas([^\\n\\\\]*)");
    std::vector<std::string> lines = Matches(readme, line, 1);
    const std::vector<std::string> inManual = Matches(manual, line, 1);
    ASSERT_FALSE(lines.empty()) << "README gives no programs: line";
    ASSERT_FALSE(inManual.empty()) << "the manual gives no programs: line";
    lines.insert(lines.end(), inManual.begin(), inManual.end());
    for (const std::string& l : lines) {
        SCOPED_TRACE(l);
        std::istringstream words(l);
        for (std::string word; words >> word;) {
            if (word.rfind("-", 0) != 0) continue; // a slider's value
            EXPECT_NE(std::find(known.begin(), known.end(), word), known.end()) << word << " is not in the description";
        }
    }
}

} // namespace
