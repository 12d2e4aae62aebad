/*
 * Checks the interface files embedded in the program through load_asset. One test walks the whole
 * embedded list, the other asks for paths that are not in it and expects the host page in return.
 */
#include "app/assets.h"

#include <gtest/gtest.h>

namespace mirovela {
namespace {

TEST(EmbeddedInterface, every_file_decompresses_to_its_recorded_size_with_a_content_type) {
    // With an empty list the loop below would pass without checking anything.
    ASSERT_FALSE(embedded_assets().empty());
    for (const auto& embedded : embedded_assets()) {
        auto asset = load_asset(embedded.path);
        ASSERT_TRUE(asset) << embedded.path;
        EXPECT_EQ(asset->bytes.size(), embedded.size) << embedded.path;
        EXPECT_FALSE(asset->content_type.empty()) << embedded.path;
        std::string_view path(embedded.path);
        if (path.ends_with(".html"))
            EXPECT_EQ(asset->content_type, "text/html; charset=utf-8");
        if (path.ends_with(".js"))
            EXPECT_EQ(asset->content_type, "text/javascript; charset=utf-8");
        if (path.ends_with(".css"))
            EXPECT_EQ(asset->content_type, "text/css; charset=utf-8");
    }
}

TEST(EmbeddedInterface, the_root_and_unknown_paths_answer_the_host_page) {
    auto index = load_asset("/index.html");
    ASSERT_TRUE(index);
    for (const char* path :
         {"/", "", "/mail/inbox", "/settings?tab=models#top", "/no/such/file.js", "/../../etc/passwd"}) {
        // The bytes are compared with those of /index.html, so /../../etc/passwd must give the
        // page and not a file from disk.
        auto asset = load_asset(path);
        ASSERT_TRUE(asset) << path;
        EXPECT_EQ(asset->bytes, index->bytes) << path;
        EXPECT_EQ(asset->content_type, "text/html; charset=utf-8") << path;
    }
}

} // namespace
} // namespace mirovela
