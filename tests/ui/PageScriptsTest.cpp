// What the program writes into its pages: the error page's escaping.

#include <gtest/gtest.h>

#include <string>

#include "ui/PageScripts.h"

namespace {

TEST(PageScripts, TheErrorPageEscapesMarkupOnlyAndMendsBrokenText) {
    struct Case {
        std::string text, shown;
    } cases[] = {
        // Spaces, escapes, fragments and non-ASCII letters are text, not markup.
        {"file:///a b/%20#top/\xC3\xBC\xE4\xB8\x96.html", "file:///a b/%20#top/\xC3\xBC\xE4\xB8\x96.html"},
        {"<a href=\"x\">'&amp;'</a>", "&lt;a href=&quot;x&quot;&gt;&apos;&amp;amp;&apos;&lt;/a&gt;"},
        // Each byte of a cut sequence, and a stray byte, becomes U+FFFD.
        {"cut \xE4\xB8 and \xFF<", "cut \xEF\xBF\xBD\xEF\xBF\xBD and \xEF\xBF\xBD&lt;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MakeErrorPage(c.text, c.text, -2),
                  "<html><body bgcolor=\"white\"><h2>Failed to load URL " + c.shown +
                      " with error " + c.shown + " (-2).</h2></body></html>");
    }
}

}  // namespace
