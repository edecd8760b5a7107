// The operator's commands that look a name up in the store, on a PostgreSQL
// server of the test's own that has stopped: they fail and say why, in the
// database's own words, and work again once it is back.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/ConsoleCapture.h"
#include "server/core/Commands.h"
#include "tests/server/store/StoreCases.h"
#include "tests/support/PostgresServer.h"

namespace core {
namespace {

class CommandsPostgresTest : public testsupport::PostgresTest {
  protected:
    // The command's answer, which must fail or not as `fails` says.
    std::string Run(const std::string& line, bool fails) {
        platform::ConsoleCapture console;  // the events the commands print
        const Commands::Answer answer = commands_.Run(line);
        EXPECT_EQ(answer.failed, fails) << line << "\n" << answer.Text();
        return answer.Text();
    }

    ClientList clients_;
    ops::BanList bans_;
    Commands commands_{clients_, bans_};
};

TEST_F(CommandsPostgresTest, ANameLookedUpInAStoreAwayFailsUntilItIsBack) {
    std::unique_ptr<store::CharacterStore> store = storetest::Open(Postgres().Url());
    ASSERT_TRUE(store);
    ASSERT_NO_FATAL_FAILURE(storetest::ClaimAll(*store, {storetest::Fresh("Erin", 0xE0)}));
    commands_.UseStore(std::move(store));
    std::string error;
    ASSERT_TRUE(Postgres().Stop(error)) << error;
    for (const char* command : {"ban Erin", "player Erin"}) {
        const std::string answer = Run(command, true);
        EXPECT_NE(answer.find("the character store cannot be read now ("), std::string::npos)
            << answer;
        EXPECT_NE(answer.find("); try again later"), std::string::npos) << answer;
    }
    EXPECT_TRUE(bans_.InForce(platform::WallSeconds()).empty());

    ASSERT_TRUE(Postgres().Resume(error)) << error;
    EXPECT_NE(Run("player Erin", false).find("name       Erin\n"), std::string::npos);
}

}  // namespace
}  // namespace core
