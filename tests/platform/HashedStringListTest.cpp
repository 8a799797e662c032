/*
 * Checks HashedStringList, a list of name=value lines with an index from name to line position. A
 * lookup finds the first line of a name and ignores case until case sensitivity is switched on.
 * The index must stay right after deleting, replacing and clearing lines. A line with '=' is found
 * before a bare line of the same text, whatever their order in the list.
 */
#include "platform/HashedStringList.h"

#include <gtest/gtest.h>

TEST(HashedStringList, FindsFirstLineOfANameInInsertionOrder)
{
    HashedStringList l;
    // The name is the text before the first '=' and the value the text after it, empty when there
    // is no '='. A bare line's whole text is its name.
    l.Append("LF=90");
    l.Append("LS=85");
    l.Append("bare line");
    l.Append("lf=70"); // a second line of the same name
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l.IndexOfName("LF"), 0);
    EXPECT_EQ(l.IndexOfName("lf"), 0);
    EXPECT_EQ(l.IndexOfName("LS"), 1);
    EXPECT_EQ(l.IndexOfName("bare line"), 2);
    EXPECT_EQ(l.IndexOfName("missing"), -1);
    EXPECT_EQ(l.Name(1), "LS");
    EXPECT_EQ(l.Value(1), "85");
    EXPECT_EQ(l.Value(2), "");
    EXPECT_EQ(HashedStringList::NameOf("a=b=c"), "a");
}

TEST(HashedStringList, DeleteAndRenameKeepTheIndexRight)
{
    HashedStringList l;
    for (const char* s : {"a=1", "b=2", "c=3", "a=4"})
        l.Append(s);
    l.Delete(0);
    EXPECT_EQ(l.IndexOfName("b"), 0);
    EXPECT_EQ(l.IndexOfName("c"), 1);
    EXPECT_EQ(l.IndexOfName("a"), 2); // the later duplicate becomes visible
    l.Replace(0, "z=2");
    EXPECT_EQ(l.IndexOfName("b"), -1);
    EXPECT_EQ(l.IndexOfName("z"), 0);
    // Names are compared without case here, so replacing "c" by "C" keeps both position and
    // lookup.
    l.Replace(1, "C=30"); // same name in other case: position and lookup unchanged
    EXPECT_EQ(l.IndexOfName("c"), 1);
    EXPECT_EQ(l[1], "C=30");
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_EQ(l.IndexOfName("z"), -1);
}

TEST(HashedStringList, CaseSwitchRebuildsTheIndex)
{
    HashedStringList l;
    l.Append("Key=1");
    l.Append("KEY=2");
    EXPECT_EQ(l.IndexOfName("key"), 0);
    // Switching case sensitivity rebuilds the index: each spelling then finds its own line, and
    // switching back lets the first line win again.
    l.SetCaseSensitive(true);
    EXPECT_TRUE(l.CaseSensitive());
    EXPECT_EQ(l.IndexOfName("key"), -1);
    EXPECT_EQ(l.IndexOfName("KEY"), 1);
    EXPECT_EQ(l.IndexOfName("Key"), 0);
    l.SetCaseSensitive(false);
    EXPECT_EQ(l.IndexOfName("KEY"), 0);
}

TEST(HashedStringList, AKeyLineIsFoundBeforeABareLineOfTheSameText)
{
    HashedStringList l;
    l.Append("foo");
    EXPECT_EQ(l.IndexOfName("foo"), 0); // alone, the bare line is found
    l.Append("FOO=1");
    EXPECT_EQ(l.IndexOfName("foo"), 1);
    l.Replace(1, "bar=2");
    EXPECT_EQ(l.IndexOfName("foo"), 0);
    EXPECT_EQ(l.IndexOfName("bar"), 1);
    l.Replace(0, "bar"); // a bare line never takes the place of the key line
    EXPECT_EQ(l.IndexOfName("bar"), 1);
    l.Delete(1);
    EXPECT_EQ(l.IndexOfName("bar"), 0);
    l.Replace(0, "bar=3");
    // The key line at 0 wins over the bare line appended after it.
    l.Append("bar");
    EXPECT_EQ(l.IndexOfName("bar"), 0);
}
