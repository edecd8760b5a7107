// The login on a PostgreSQL server of the test's own that stops under it:
// a keyed newcomer is turned away, never handed a fresh character, while
// the store cannot be read, and plays once it is back.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/server/net/LoginDriver.h"
#include "tests/server/store/StoreCases.h"
#include "tests/support/PostgresServer.h"

namespace net {
namespace {

class LoginPostgresTest : public testsupport::PostgresTest, protected LoginDriver {};

TEST_F(LoginPostgresTest, AStoreAwayTurnsTheKeyedNewcomerAwayUntilItIsBack) {
    ASSERT_TRUE(protocol::InitKeys());
    const std::unique_ptr<store::CharacterStore> store = storetest::Open(Postgres().Url());
    ASSERT_TRUE(store);
    std::string error;
    ASSERT_TRUE(Postgres().Stop(error)) << error;
    Login away = Make(store.get());
    Prove(away, alice_, "Alice");
    ExpectStoreDown(away);

    ASSERT_TRUE(Postgres().Resume(error)) << error;
    Login back = Make(store.get());
    Prove(back, alice_, "Alice");
    ASSERT_EQ(back.GetStage(), Stage::Keyed);
    EXPECT_FALSE(back.Found()) << "nothing was made while the store was away";
    EXPECT_EQ(store->Count(), 1);
}

}  // namespace
}  // namespace net
