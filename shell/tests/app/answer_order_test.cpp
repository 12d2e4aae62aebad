/*
 * Pins the JSON form of two records: the update record by its exact dump, the join answer by its
 * member names in the order they are iterated.
 */
#include "net/accept.h"
#include "updates/updater.h"

#include <gtest/gtest.h>

namespace mirovela {
namespace {

// The page reads these records by member order as well as by name, so the encoder must keep it.
TEST(CommandAnswers, keep_the_member_order_of_their_records) {
    updates::UpdateInfo info{"1.2.3", std::nullopt};
    EXPECT_EQ(info.to_json().dump(), R"({"currentVersion":"1.2.3","availableVersion":null})");

    join::Accepted accepted{.name = "macbook",
                            .host = "macmini",
                            .others = {"nas"},
                            .authkey = "tskey-auth-secret",
                            .login_server = "https://gateway.mirovela.test",
                            .server_host = "macmini",
                            .server_url = "http://macmini:8000",
                            .token = "key"};
    auto answer = join::outcome(accepted);
    std::vector<std::string> members;
    for (const auto& [key, value] : answer.items())
        members.push_back(key);
    // Comparing whole vectors fails on a swapped, missing or added member alike, so login_server
    // cannot slip into the answer either.
    EXPECT_EQ(members, (std::vector<std::string>{"title", "host", "others", "server_host", "server_url",
                                                 "token", "next_step"}));
    // The list above covers names only; searching the dump also catches the key's value inside
    // another member, such as next_step.
    EXPECT_EQ(answer.dump().find("tskey-auth-secret"), std::string::npos);
}

} // namespace
} // namespace mirovela
