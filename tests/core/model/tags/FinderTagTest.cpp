/*
 * Checks two small value types: a tag parsed from its stored text, and the media bundle found on a
 * file's path. Both are tested the same way, with a table of inputs for the parsing and then the
 * id and JSON form. The lenient parsing of outside text, which ignores case, contrasts with the
 * JSON reading, which accepts the stored texts exactly as written.
 */
#include <gtest/gtest.h>

#include "core/model/video/BundleContext.hpp"
#include "core/model/tags/FinderTag.hpp"

using namespace veradon;

TEST(FinderTag, ParsesStoredEntries) {
    struct Case {
        const char* raw;
        std::optional<FinderTag> tag;
    };
    // An entry is a name, a line break and a colour index. A number outside 1 to 7, such as 0, 9
    // or -1, gives "Urgent" or "Work" no colour. When the index is empty or not a number, the name
    // decides, in English or Italian and in either case: "Rosso\n" is red. "Work\n 2" has a space
    // before the digit, so it isn't a number, and "Work" names no colour. A name that is blank
    // after trimming gives no tag.
    const Case cases[] = {
        {"Red", FinderTag{"Red", FinderTagColor::red}},
        {"Urgent\n6", FinderTag{"Urgent", FinderTagColor::red}},
        {"Urgent\n0", FinderTag{"Urgent", std::nullopt}},
        {"Urgent\n9", FinderTag{"Urgent", std::nullopt}},
        {"Rosso\n", FinderTag{"Rosso", FinderTagColor::red}},
        {"  \n2", std::nullopt},
        {"", std::nullopt},
        {"Blu", FinderTag{"Blu", FinderTagColor::blue}},
        {"AZZURRO", FinderTag{"AZZURRO", FinderTagColor::blue}},
        {"Cyan", FinderTag{"Cyan", std::nullopt}},
        {"  Work \t\n1", FinderTag{"Work", FinderTagColor::gray}},      // the name is trimmed
        {"Work\n 2", FinderTag{"Work", std::nullopt}},                  // the index is not
        {"Green\n4", FinderTag{"Green", FinderTagColor::blue}},         // the index wins over the name
        {"Grey\nx", FinderTag{"Grey", FinderTagColor::gray}},           // not a number: the name decides
        {"Work\n7\n2", FinderTag{"Work", FinderTagColor::orange}},      // further pieces are ignored
        {"Work\n+3", FinderTag{"Work", FinderTagColor::purple}},
        {"Work\n-1", FinderTag{"Work", std::nullopt}},
        {"Giallo\n", FinderTag{"Giallo", FinderTagColor::yellow}},
        {"Arancione", FinderTag{"Arancione", FinderTagColor::orange}},
        {"viola", FinderTag{"viola", FinderTagColor::purple}},
        {"Verde", FinderTag{"Verde", FinderTagColor::green}},
        {"Grigio", FinderTag{"Grigio", FinderTagColor::gray}},
    };
    for (const auto& c : cases) EXPECT_EQ(FinderTag::parse(c.raw), c.tag) << c.raw;
}

TEST(FinderTag, IdentifierAndJson) {
    // The id joins name and colour with "#", so tags with one name and different colours stay
    // distinct; "text" stands in for a missing colour.
    EXPECT_EQ((FinderTag{"Urgent", FinderTagColor::red}).id(), "Urgent#red");
    EXPECT_EQ((FinderTag{"Urgent", std::nullopt}).id(), "Urgent#text");
    // Indexes 1 to 7 must each map to a colour and back, and the colour's stored text must parse
    // to the same colour. The ASSERT comes first because the lines after it dereference the
    // optional.
    for (std::int64_t index = 1; index <= 7; ++index) {
        const auto color = finderTagColor(index);
        ASSERT_TRUE(color);
        EXPECT_EQ(finderLabelIndex(*color), index);
        EXPECT_EQ(parse<FinderTagColor>(rawValue(*color)), color);
    }

    const FinderTag tag{"Urgent", FinderTagColor::red};
    EXPECT_EQ(Json(tag).dump(), R"({"color":"red","name":"Urgent"})");
    EXPECT_EQ(json::parse(R"({"name":"Urgent","color":"red"})").get<FinderTag>(), tag);
    // The colour may be absent but the name may not. A colour that is present must match a stored
    // text exactly, so "Red" is refused here although a tag entry named "Red" parses as red.
    EXPECT_EQ(json::parse(R"({"name":"Plain"})").get<FinderTag>(), (FinderTag{"Plain", std::nullopt}));
    for (const char* bad : {R"({"name":"X","color":"Red"})", R"({"name":"X","color":"cyan"})", R"({"color":"red"})",
                            R"({"name":3})"}) {
        EXPECT_THROW(json::parse(bad).get<FinderTag>(), json::JsonError) << bad;
    }
}

TEST(BundleContext, OutermostBundleOnThePath) {
    struct Case {
        const char* path;
        std::optional<BundleContext> context;
    };
    // The search runs from the root, so a bundle inside another becomes part of the relative path:
    // Inner.dra is reported under Outer.imovielibrary. Extensions match in any case, but the
    // original spelling is kept. The extension must end a path component, so "clip.dra.mov" is no
    // bundle. The doubled slash in "b//c.mov" collapses to one, and a path that ends at the bundle
    // has an empty relative path.
    const Case cases[] = {
        {"/Users/me/Pictures/Photos Library.photoslibrary/originals/A/IMG_1.mov",
         BundleContext{BundleSoftware::photos, "Photos Library.photoslibrary",
                       "/Users/me/Pictures/Photos Library.photoslibrary", "originals/A/IMG_1.mov"}},
        {"/Volumes/X/Edit.FCPBUNDLE/clip.mov",
         BundleContext{BundleSoftware::finalCutPro, "Edit.FCPBUNDLE", "/Volumes/X/Edit.FCPBUNDLE", "clip.mov"}},
        {"/Volumes/X/clip.dra.mov", std::nullopt},
        {"/a/Outer.imovielibrary/Inner.dra/b//c.mov",
         BundleContext{BundleSoftware::iMovie, "Outer.imovielibrary", "/a/Outer.imovielibrary", "Inner.dra/b/c.mov"}},
        {"/a/Old.photolibrary", BundleContext{BundleSoftware::iPhoto, "Old.photolibrary", "/a/Old.photolibrary", ""}},
        {"/a/P.aplibrary/x.mov", BundleContext{BundleSoftware::aperture, "P.aplibrary", "/a/P.aplibrary", "x.mov"}},
        {"/a/.dra/x.mov", std::nullopt}, // a hidden name has no extension
        {"/a/b/c.mov", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(BundleContext::context(FileURL(c.path)), c.context) << c.path;

    // The extension and the stored text must each lead back to the same software, so no two
    // entries may share either.
    for (auto software : kAllBundleSoftware) {
        EXPECT_EQ(bundleSoftware(bundleExtension(software)), software);
        EXPECT_EQ(parse<BundleSoftware>(rawValue(software)), software);
    }
    EXPECT_FALSE(bundleSoftware("mov"));
    // This check looks at the last component's own extension: a folder with the right name but no
    // extension fails, and so does ".dra", whose leading dot makes it a hidden name.
    EXPECT_TRUE(BundleContext::isSupportedMediaBundle(FileURL("/a/Photos Library.PhotosLibrary", true)));
    EXPECT_FALSE(BundleContext::isSupportedMediaBundle(FileURL("/a/Photos Library", true)));
    EXPECT_FALSE(BundleContext::isSupportedMediaBundle(FileURL("/a/.dra", true)));
    EXPECT_FALSE(parse<BundleSoftware>("photos"));
}

TEST(BundleContext, NamesAndJson) {
    const BundleContext c{BundleSoftware::davinciResolve, "Project.dra", "/v/Project.dra", "media/a.mov"};
    EXPECT_EQ(c.displayName(), "DaVinci Resolve - Project.dra");
    // The id is the root path alone, so files within one bundle share it whatever their relative
    // paths.
    EXPECT_EQ(c.id(), "/v/Project.dra");
    const Json encoded = c;
    EXPECT_EQ(json::dump(encoded),
              R"({"bundleName":"Project.dra","relativePath":"media/a.mov","rootPath":"/v/Project.dra",)"
              R"("software":"DaVinci Resolve"})");
    EXPECT_EQ(encoded.get<BundleContext>(), c);
    // All four keys are required, including relativePath, which may be empty but not absent.
    for (const char* key : {"software", "bundleName", "rootPath", "relativePath"}) {
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(missing.get<BundleContext>(), json::JsonError) << key;
    }
    Json badSoftware = encoded;
    badSoftware["software"] = "davinciResolve"; // the case name is not the stored text
    EXPECT_THROW(badSoftware.get<BundleContext>(), json::JsonError);
}
