// The whole firmware on the shipped file system, fed settings and files a user or an attacker
// could leave behind: nothing the user made is lost or written somewhere else.

#include "page_fixture.h"
#include "config/model.h"
#include "config/tx.h"

#include <string>

namespace {

using namespace page_test;

class Hardening : public PageTest {
  protected:
    // Boots with these settings, renames the current model and powers off.
    void EditAndPowerOff(const std::string &tx_ini, const char *name) {
        BootToMain(tx_ini);
        strlcpy(Model.name, name, sizeof(Model.name));
        sim::PowerOff();
        sim::Advance(2000);
        ASSERT_TRUE(sim::Exited());
    }
};

TEST_F(Hardening, ACurrentModelWithoutItsFileSendsTheEditsToTheFirstModel) {
    for (const char *value : {"0", "256", "83", "-1"}) {
        SCOPED_TRACE(value);
        TearDown();
        SetUp();
        const std::string default_model = sim::ReadFile("models/default.ini");
        ASSERT_FALSE(default_model.empty());
        EditAndPowerOff(std::string("splash_delay=1\ncurrent_model=") + value + "\n", "Edited");
        EXPECT_EQ(sim::ReadFile("models/default.ini"), default_model);
        EXPECT_FALSE(std::filesystem::exists(root + "/models/model83.ini"));
        EXPECT_NE(sim::ReadFile("models/model1.ini").find("name=Edited\n"), std::string::npos);
        EXPECT_NE(sim::Console().find(std::string("current_model=") + value), std::string::npos);
    }
}

} // namespace
