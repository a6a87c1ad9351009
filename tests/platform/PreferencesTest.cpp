/*
 * Exercises the preference store against real files below a temporary HOME. A change or removal is
 * first only pending, where reads already see it, and reaches the file when appSynchronize or
 * synchronize is called. The tests therefore follow one order: prepare the file, change the
 * domain, save, then read the file back directly with PropertyList, so that the store's own view
 * cannot hide a wrong save.
 */
#include "platform/Preferences.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/TestSupport.h"

namespace {

using platform::PlistFormat;
using platform::Preferences;
using platform::PropertyList;

class PreferencesTest : public ::testing::Test {
protected:
    PreferencesTest() : m_home("HOME", m_dir / "home") { testsupport::makeDirectories(folder()); }

    std::string folder() const { return m_dir / "home/Library/Preferences"; }
    std::string file(const std::string& domain) const { return folder() + "/" + domain + ".plist"; }

    static PropertyList domainWith(const std::string& key, const std::string& value) {
        PropertyList dict = PropertyList::makeDictionary();
        dict.set(key, PropertyList::makeString(value));
        return dict;
    }

    // The order of these two members matters: m_home is built from m_dir, so the folder must be
    // declared first. Destruction runs the other way round, so m_home goes while the folder still
    // exists.
    testsupport::TempDir m_dir;
    testsupport::ScopedEnv m_home;
};

TEST_F(PreferencesTest, AFileThatIsNoDictionaryPropertyListHasNoValues) {
    const std::string whole = domainWith("k", "v").serialize(PlistFormat::Binary);
    struct Row {
        const char* name;
        std::optional<std::string> bytes;  // absent: no file
        bool hasValue;
    };
    // Half of a binary list stands for a write that was cut short. The array is a well-formed
    // property list and still has no values, because a domain must be a dictionary at its top.
    const Row rows[] = {
        {"missing", std::nullopt, false},
        {"empty", std::string(), false},
        {"truncated", whole.substr(0, whole.size() / 2), false},
        {"not a property list", std::string("k = v\n"), false},
        {"an array", PropertyList::makeArray().serialize(PlistFormat::Xml), false},
        {"binary", whole, true},
        {"xml", domainWith("k", "v").serialize(PlistFormat::Xml), true},
    };
    for (const Row& row : rows) {
        // Clears what the row before left, so that a row without bytes really has no file.
        // Removing a file that is not there is no error.
        std::filesystem::remove(file("d"));
        if (row.bytes) {
            testsupport::writeFile(file("d"), *row.bytes);
        }
        const std::optional<PropertyList> value =
            platform::valueForKey(Preferences::copyDomainValues("d"), "k");
        EXPECT_EQ(value.has_value(), row.hasValue) << row.name;
        if (row.hasValue && value) {
            EXPECT_EQ(value->stringValue(), "v") << row.name;
        }
    }
}

// A change set back after a read: the values read, while the file is unchanged; the file as
// it is then with the change, when another program wrote it meanwhile.
TEST_F(PreferencesTest, AChangeAfterAReadStartsFromTheFileAsItIsThen) {
    struct Row {
        const char* name;
        std::optional<std::string> between;  // the file's bytes after the read; absent: removed
        PropertyList expected;
        PlistFormat format;
    };
    PropertyList other = domainWith("keep", "written by another program");
    const PropertyList read = domainWith("keep", "as it was read");
    PropertyList changedOnly = PropertyList::makeDictionary();
    changedOnly.set("change", PropertyList::makeInteger(2));
    PropertyList unchanged = read;
    unchanged.set("change", PropertyList::makeInteger(2));
    other.set("change", PropertyList::makeInteger(2));
    // In "rewritten" the other program's "keep" must survive and only "change" is added, so values
    // held from the earlier read may not overwrite the file as a whole. In "removed" nothing of
    // the earlier read comes back: the file then holds just "change" and is binary, as for a new
    // domain.
    const Row rows[] = {
        {"unchanged", read.serialize(PlistFormat::Xml), unchanged, PlistFormat::Xml},
        {"rewritten", domainWith("keep", "written by another program").serialize(PlistFormat::Binary), other,
         PlistFormat::Binary},
        {"removed", std::nullopt, changedOnly, PlistFormat::Binary},
    };
    for (const Row& row : rows) {
        // Every row starts from the same XML file, so a binary result can only come from what
        // happened after the read.
        ASSERT_TRUE(read.writeFile(file("d"), PlistFormat::Xml));
        std::optional<PropertyList> values = Preferences::copyDomainValues("d");
        ASSERT_EQ(values, read) << row.name;
        if (row.between) {
            testsupport::writeFile(file("d"), *row.between);
        } else {
            std::filesystem::remove(file("d"));
        }
        values->set("change", PropertyList::makeInteger(2));
        // The last argument names the key that was changed. It is what lets the save carry that
        // key alone into a file that differs from the one read.
        ASSERT_TRUE(Preferences::setDomainValues("d", std::move(*values), "change"));
        ASSERT_TRUE(Preferences::appSynchronize("d"));
        // Preset to the format that is not expected, so the comparison below passes only if
        // readFile really reported the format.
        PlistFormat format = row.format == PlistFormat::Xml ? PlistFormat::Binary : PlistFormat::Xml;
        EXPECT_EQ(PropertyList::readFile(file("d"), &format), row.expected) << row.name;
        EXPECT_EQ(format, row.format) << row.name;
    }
}

// The whole domain read, changed in place and set back: saved in the format it was read in,
// with nothing but the change; a pending change is what a read sees.
TEST_F(PreferencesTest, TheWholeDomainSetBackKeepsItsFormat) {
    for (const PlistFormat format : {PlistFormat::Xml, PlistFormat::Binary}) {
        PropertyList original = domainWith("keep", "as it is");
        original.set("change", PropertyList::makeInteger(1));
        ASSERT_TRUE(original.writeFile(file("d"), format));

        std::optional<PropertyList> values = Preferences::copyDomainValues("d");
        ASSERT_EQ(values, original);
        values->set("change", PropertyList::makeInteger(2));
        // Copied before the values are moved into the store, since they cannot be relied on
        // afterwards.
        const PropertyList changed = *values;
        ASSERT_TRUE(Preferences::setDomainValues("d", std::move(*values), "change"));
        EXPECT_EQ(Preferences::copyDomainValues("d"), changed);  // pending
        EXPECT_EQ(PropertyList::readFile(file("d")), original);  // not yet saved
        ASSERT_TRUE(Preferences::appSynchronize("d"));

        PlistFormat read = format == PlistFormat::Xml ? PlistFormat::Binary : PlistFormat::Xml;
        EXPECT_EQ(PropertyList::readFile(file("d"), &read), changed);
        EXPECT_EQ(read, format);
    }
    // Both are refused when set, without waiting for a save: the first is no dictionary, the
    // second has a slash in its name.
    EXPECT_FALSE(Preferences::setDomainValues("d", PropertyList::makeArray(), "change"));
    EXPECT_FALSE(Preferences::setDomainValues("a/b", PropertyList::makeDictionary(), "change"));
}

TEST_F(PreferencesTest, ANewDomainIsSavedAsBinaryWithItsFolders) {
    // Takes away the folders the fixture made, so the save has to create both Library and
    // Preferences.
    std::filesystem::remove_all(m_dir / "home/Library");
    ASSERT_TRUE(Preferences::setDomainValues("fresh", domainWith("k", "v"), "k"));
    ASSERT_TRUE(Preferences::appSynchronize("fresh"));
    PlistFormat read = PlistFormat::Xml;
    EXPECT_EQ(PropertyList::readFile(file("fresh"), &read), domainWith("k", "v"));
    EXPECT_EQ(read, PlistFormat::Binary);
}

// Root writes through any mode, so these failures come from what stands in the way.
TEST_F(PreferencesTest, AFailedSaveSaysSoAndLeavesTheFileAsItWas) {
    testsupport::makeDirectories(file("dir"));  // a folder where the domain file belongs
    // Setting succeeds although the file can never be written, because it only records the change.
    // The failure shows at the save.
    ASSERT_TRUE(Preferences::setDomainValues("dir", domainWith("k", "v"), "k"));
    EXPECT_FALSE(Preferences::appSynchronize("dir"));
    EXPECT_TRUE(std::filesystem::is_directory(file("dir")));
    EXPECT_FALSE(
        platform::valueForKey(Preferences::copyDomainValues("dir"), "k"));  // the unsaved change is gone

    // The removal has to fail too. The folder is empty, so a plain filesystem remove would delete
    // it; the check below makes sure that it stays.
    Preferences::removePersistentDomain(std::string("dir"));
    EXPECT_FALSE(Preferences::synchronize());
    EXPECT_TRUE(std::filesystem::is_directory(file("dir")));

    // Now the parent is in the way: Preferences itself is a file, so neither the folder nor a
    // domain file in it can be made.
    std::filesystem::remove_all(folder());
    testsupport::writeFile(folder(), "a file where the folder belongs");
    ASSERT_TRUE(Preferences::setDomainValues("d", domainWith("k", "v"), "k"));
    EXPECT_FALSE(Preferences::appSynchronize("d"));
    EXPECT_EQ(testsupport::readFile(folder()), "a file where the folder belongs");
}

TEST_F(PreferencesTest, RemovingADomainTakesItsFileAtTheNextSave) {
    ASSERT_TRUE(domainWith("k", "v").writeFile(file("gone"), PlistFormat::Binary));
    ASSERT_TRUE(domainWith("k", "v").writeFile(file("other"), PlistFormat::Binary));
    Preferences::removePersistentDomain(std::string("gone"));
    // A pending removal hides the values at once, while the file stays until synchronize.
    EXPECT_FALSE(platform::valueForKey(Preferences::copyDomainValues("gone"), "k"));
    EXPECT_TRUE(std::filesystem::exists(file("gone")));
    EXPECT_TRUE(Preferences::synchronize());
    EXPECT_FALSE(std::filesystem::exists(file("gone")));
    EXPECT_TRUE(std::filesystem::exists(file("other")));

    // Removing a domain that has no file is not a failure, so the save still reports success.
    Preferences::removePersistentDomain(std::string("never-there"));
    EXPECT_TRUE(Preferences::synchronize());
}

TEST_F(PreferencesTest, ANameThatIsNotOneFileNameReachesNoFile) {
    // These files lie where a name joined to the folder unchecked would lead: "../x" to
    // Library/x.plist, "a/b" to a/b.plist, ".." to "...plist" and "" to ".plist". If a name
    // slipped through, its file would be gone or changed.
    testsupport::writeFile(m_dir / "home/Library/x.plist", "keep");
    testsupport::writeFile(folder() + "/a/b.plist", "keep");
    testsupport::writeFile(folder() + "/...plist", "keep");
    testsupport::writeFile(folder() + "/.plist", "keep");
    for (const std::optional<std::string>& name :
         {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>("."),
          std::optional<std::string>(".."), std::optional<std::string>("a/b"),
          std::optional<std::string>("../x")}) {
        const std::string text = name.value_or("(absent)");
        EXPECT_FALSE(Preferences::isValidDomainName(name.value_or(""))) << text;
        Preferences::removePersistentDomain(name);
        // A refused name leaves nothing pending, so there is nothing to save and nothing that
        // could fail.
        EXPECT_TRUE(Preferences::synchronize()) << text;
        // Only removePersistentDomain takes an absent name; the two calls below need a string.
        if (name) {
            EXPECT_FALSE(Preferences::setDomainValues(*name, domainWith("k", "v"), "k")) << text;
            EXPECT_FALSE(Preferences::appSynchronize(*name)) << text;
        }
    }
    for (const char* kept : {"home/Library/x.plist", "home/Library/Preferences/a/b.plist",
                             "home/Library/Preferences/...plist", "home/Library/Preferences/.plist"}) {
        EXPECT_EQ(testsupport::readFile(m_dir / kept), "keep") << kept;
    }
}

}  // namespace
