// The links of the README and of the pages of docs/: each relative link
// names a file or folder of the checkout, and a heading of the page it names
// where it names one, so that a page moved, a heading renamed or a path
// written from the wrong folder fails here rather than in a reader's hands.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/source_tree.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using zorv_client::testing::read_file;

// Calls each(first, end, fenced) for every line of `text` (its characters
// first..end, without the newline), `fenced` for the lines of a fenced code
// block and its fences.
template <class Each>
void for_each_line(const std::string& text, Each each) {
    bool fenced = false;
    for (std::size_t first = 0; first < text.size();) {
        const std::size_t end = std::min(text.find('\n', first), text.size());
        const std::string_view line = std::string_view(text).substr(first, end - first);
        const std::size_t indent = line.find_first_not_of(' ');
        const bool fence = indent != std::string_view::npos && indent < 4 &&
                           (line.substr(indent).starts_with("```") || line.substr(indent).starts_with("~~~"));
        each(first, end, fenced || fence);
        if (fence) fenced = !fenced;
        first = end + 1;
    }
}

// The text with what Markdown shows as code (fenced blocks and code spans)
// blanked out, newlines kept: a link written there is shown, not followed.
std::string without_code(const std::string& text) {
    std::string out = text;
    for_each_line(text, [&](std::size_t first, std::size_t end, bool fenced) {
        if (fenced) std::fill(out.begin() + static_cast<std::ptrdiff_t>(first),
                              out.begin() + static_cast<std::ptrdiff_t>(end), ' ');
    });
    static const std::regex code_span("`[^`]*`");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), code_span); it != std::sregex_iterator(); ++it)
        for (auto at = static_cast<std::size_t>(it->position()); at < static_cast<std::size_t>(it->position()) + it->length();
             ++at)
            if (out[at] != '\n') out[at] = ' ';
    return out;
}

// The anchors of a page's headings as the repository's web view makes
// them: the heading's text (a link's as its text) in lower case, what is
// neither a letter, a digit, a space, a hyphen nor an underscore dropped,
// spaces made hyphens; a repeated one numbered -1, -2, ...
std::set<std::string> heading_anchors(const fs::path& page) {
    static const std::regex heading("^ {0,3}#{1,6}[ \t]+(.*?)[ \t#]*$");
    static const std::regex link_in_text("\\[([^\\]]*)\\]\\([^)]*\\)");
    std::set<std::string> anchors;
    const std::string text = read_file(page);
    for_each_line(text, [&](std::size_t first, std::size_t end, bool fenced) {
        std::smatch m;
        const std::string line = text.substr(first, end - first);
        if (fenced || !std::regex_match(line, m, heading)) return;
        std::string anchor;
        for (char c : std::regex_replace(m[1].str(), link_in_text, "$1")) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x80 || std::isalnum(u) || c == '-' || c == '_') anchor += static_cast<char>(std::tolower(u));
            else if (c == ' ') anchor += '-';
        }
        std::string numbered = anchor;
        for (int n = 1; anchors.contains(numbered); ++n) numbered = anchor + "-" + std::to_string(n);
        anchors.insert(numbered);
    });
    return anchors;
}

// "%20" and the like as the characters they stand for.
std::string percent_decoded(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// What is wrong with a link from `page` to `target`, or nothing.
std::string link_fault(const fs::path& root, const fs::path& page, const std::string& target) {
    static const std::regex scheme("^[A-Za-z][A-Za-z0-9+.-]*:");
    if (std::regex_search(target, scheme)) return {};  // a web address, a mail address
    const std::size_t hash = target.find('#');
    const std::string path = percent_decoded(target.substr(0, hash));
    const std::string anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
    if (path.starts_with('/')) return "a path from the root of the file system";
    const fs::path file = path.empty() ? page : (page.parent_path() / path).lexically_normal();
    const fs::path within = file.lexically_relative(root);
    if (within.empty() || *within.begin() == "..") return "outside the checkout";
    if (!fs::exists(file)) return "no file " + within.generic_string();
    const fs::path resolved = fs::weakly_canonical(file).lexically_relative(fs::weakly_canonical(root));
    if (resolved.empty() || *resolved.begin() == "..") return "outside the checkout, through a link";
    if (anchor.empty() || file.extension() != ".md") return {};
    if (!heading_anchors(file).contains(anchor)) return "no heading #" + anchor + " in " + within.generic_string();
    return {};
}

// Every broken link of README.md and of the pages under docs/ below
// `root`, as "PAGE:LINE: TARGET: WHAT IS WRONG", page by page.
std::vector<std::string> broken_links(const fs::path& root) {
    std::vector<fs::path> pages;
    if (fs::exists(root / "README.md")) pages.push_back(root / "README.md");
    std::vector<fs::path> docs;
    if (fs::is_directory(root / "docs"))
        for (const auto& entry : fs::recursive_directory_iterator(root / "docs"))
            if (entry.is_regular_file() && entry.path().extension() == ".md") docs.push_back(entry.path());
    std::sort(docs.begin(), docs.end());
    pages.insert(pages.end(), docs.begin(), docs.end());

    // Inline links and images, "[text](target)" or "[text](target "title")"
    // (the text may run over lines), and reference definitions,
    // "[label]: target" at the start of a line.
    static const std::regex inline_link("\\[[^\\]]*\\]\\(\\s*<?([^)\\s>]*)>?(?:\\s+\"[^\"]*\")?\\s*\\)");
    static const std::regex definition("(?:^|\\n) {0,3}\\[[^\\]]+\\]:[ \\t]*<?([^\\s>]+)>?");
    std::vector<std::string> broken;
    for (const fs::path& page : pages) {
        const std::string text = without_code(read_file(page));
        for (const std::regex* form : {&inline_link, &definition}) {
            for (auto it = std::sregex_iterator(text.begin(), text.end(), *form); it != std::sregex_iterator(); ++it) {
                const std::string target = (*it)[1].str();
                const std::string fault = link_fault(root, page, target);
                if (fault.empty()) continue;
                const auto at = text.begin() + (*it).position(1);
                const auto line = std::count(text.begin(), at, '\n') + 1;
                broken.push_back(page.lexically_relative(root).generic_string() + ":" + std::to_string(line) + ": " +
                                 target + ": " + fault);
            }
        }
    }
    return broken;
}

TEST(DocLinks, EveryLinkOfTheReadmeAndTheDocsResolvesWithinTheCheckout) {
    const fs::path root = zorv_client::testing::source_dir;
    ASSERT_TRUE(fs::exists(root / "README.md"));
    for (const std::string& link : broken_links(root)) ADD_FAILURE() << link;
}

TEST(DocLinks, EachKindOfBrokenLinkIsFoundAndNoWorkingOneIs) {
    // A checkout of a README, two pages of docs/ and a file of tools/; each
    // case is the page docs/page.md.
    zorv_client::testing::TempDir checkout;
    checkout.write("README.md", "# Read me\n\n[the page](docs/page.md), [building](docs/other.md#set-up)\n");
    checkout.write("docs/other.md",
                   "# Other\n\n## Set-up\n\n## Build and test times\n\ntext\n\n## Build and test times\n\n"
                   "### The test lanes of `scripts/test`\n\n## See [the page](page.md), 2 of 8\n");
    checkout.write("tools/check/run.sh", "true\n");
    struct Case {
        const char* name;
        const char* page;
        std::vector<std::string> broken;
    };
    const Case cases[] = {
        {"a page beside it", "[other](other.md)\n", {}},
        {"a heading of a page beside it", "[other](other.md#set-up)\n", {}},
        {"a repeated heading, numbered", "[times](other.md#build-and-test-times-1)\n", {}},
        {"a heading with code and a link in it",
         "[lanes](other.md#the-test-lanes-of-scriptstest) [see](other.md#see-the-page-2-of-8)\n",
         {}},
        {"a heading of the page itself", "# Page\n\n[up](#page)\n", {}},
        {"a file and a folder up the tree", "[run](../tools/check/run.sh), [tools](../tools/)\n", {}},
        {"the page's own folder, written from it", "[docs](./)\n", {}},
        {"web and mail addresses", "[web](https://example.org/x.md) [mail](mailto:a@example.org)\n", {}},
        {"an image and a title", "![picture](other.md \"the other page\")\n", {}},
        {"a link shown as code", "`[missing](missing.md)`\n\n```\n[missing](missing.md)\n```\n", {}},
        {"a path written from the checkout's root", "\ntext\n[other](docs/other.md)\n",
         {"docs/page.md:3: docs/other.md: no file docs/docs/other.md"}},
        {"a missing page", "[missing](missing.md)\n", {"docs/page.md:1: missing.md: no file docs/missing.md"}},
        {"link text over two lines", "[the\nmissing page](missing.md)\n",
         {"docs/page.md:2: missing.md: no file docs/missing.md"}},
        {"a missing heading", "[other](other.md#nowhere)\n",
         {"docs/page.md:1: other.md#nowhere: no heading #nowhere in docs/other.md"}},
        {"a missing heading of the page itself", "# Page\n\n[here](#there)\n",
         {"docs/page.md:3: #there: no heading #there in docs/page.md"}},
        {"out of the checkout", "[out](../../elsewhere/notes.md)\n",
         {"docs/page.md:1: ../../elsewhere/notes.md: outside the checkout"}},
        {"a path from the root of the file system", "[root](/docs/other.md)\n",
         {"docs/page.md:1: /docs/other.md: a path from the root of the file system"}},
        {"a reference definition", "[other][o]\n\n[o]: missing.md\n",
         {"docs/page.md:3: missing.md: no file docs/missing.md"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        checkout.write("docs/page.md", c.page);
        EXPECT_EQ(broken_links(checkout.path()), c.broken);
    }
}

}  // namespace
