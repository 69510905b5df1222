/*
 * Boots the simulated transmitter from a staged file system and records what it shows, as
 * screenshots under /tmp/shots or as printed lines; no result is asserted. Each test is skipped
 * unless SHOT_MODELS is set. They share one order of work: reset the simulator, copy the staged
 * tree into a new simulated file system, write tx.ini, boot, then advance simulated time, press
 * buttons or set inputs, and print. A closing reset ends each test.
 */
#include "sim_fixture.h"
#include "pages/320x240x16/pages.h"
#include "target/common/emu/hardware.h"
#include "target/common/emu/screenshot.h"
#include <filesystem>
#include <unistd.h>
namespace fs = std::filesystem;
TEST(ZZShots, Models) {
    const char *only = getenv("SHOT_MODELS");
    if (!only) GTEST_SKIP();
    for (int m = 1; m <= 10; m++) {
        sim::Reset();
        // Model and Transmitter are globals that outlive a pass of the loop, so they are zeroed to
        // keep fields of the previous model out of the next boot.
        memset(&Model, 0, sizeof(Model));
        memset(&Transmitter, 0, sizeof(Transmitter));
        char exe[4096];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        exe[n] = 0;
        // Two steps up from the executable: /b/tests/run gives /b/filesystem/zarn8, so the staged
        // tree must sit beside the directory that holds the test program.
        std::string staged = (fs::path(exe).parent_path().parent_path() / "filesystem/zarn8").string();
        std::string root = sim::MakeFileSystem();
        fs::copy(staged, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // Must follow the copy, which overwrites existing files and would put a staged tx.ini in
        // place of this one.
        sim::WriteFile("tx.ini", "current_model=" + std::to_string(m) + "\nsplash_delay=0\n");
        sim::Boot(300);
        // Here the value of SHOT_MODELS counts too: 2000 advances the clock by 2000 before the
        // shot, and text that is not a number advances it by 0. The other tests only ask whether
        // the variable is set.
        sim::Advance(atoi(only));
        char path[512];
        std::string dir = "/tmp/shots/m" + std::to_string(m);
        fs::create_directories(dir);
        EMU_SaveScreenshot(dir.c_str(), gui.image, path, sizeof(path));
        printf("model %d page %d %s\n%s\n", m, PAGE_GetID(), path, sim::Console().c_str());
    }
    sim::Reset();
}
#include "telemetry.h"
TEST(ZZShots, Telem) {
    if (!getenv("SHOT_MODELS")) GTEST_SKIP();
    sim::Reset();
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    exe[n] = 0;
    std::string staged = (fs::path(exe).parent_path().parent_path() / "filesystem/zarn8").string();
    std::string root = sim::MakeFileSystem();
    fs::copy(staged, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    sim::WriteFile("tx.ini", "current_model=4\nsplash_delay=0\n");
    sim::Boot(300);
    // Forty steps of 500 print one line each and cover 20000 units of simulated time.
    for (int i = 0; i < 40; i++) {
        sim::Advance(500);
        printf("%u: upd %u v1=%d v2=%d rpm=%d st=%x\n", sim::Now(), TELEMETRY_IsUpdated(0xff), Telemetry.value[1], Telemetry.value[2], Telemetry.value[8], Telemetry.updated[0]);
    }
    sim::Reset();
}
#include "mixer.h"
#include "timer.h"
#include "inputs.h"
#include "buttons.h"
#include "pages/320x240x16/main_page.h"
TEST(ZZShots, Active) {
    if (!getenv("SHOT_MODELS")) GTEST_SKIP();
    sim::Reset();
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    exe[n] = 0;
    std::string staged = (fs::path(exe).parent_path().parent_path() / "filesystem/zarn8").string();
    std::string root = sim::MakeFileSystem();
    fs::copy(staged, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    sim::WriteFile("tx.ini", "current_model=1\nsplash_delay=0\n");
    sim::Boot(300);
    sim::Advance(13000);
    Model.timer[0].timer = 3; TIMER_Reset(0);
    sim::SetInput(MIXER_MapChannel(INP_THROTTLE), 3000);
    sim::SetInput(MIXER_MapChannel(INP_AILERON), 7000);
    sim::SetInput(MIXER_MapChannel(INP_ELEVATOR), -4000);
    sim::SetInput(INP_MIX0, -10000); sim::SetInput(INP_MIX1, 10000);
    // Each press is held for 40 and released for 60, so that the firmware sees separate presses:
    // 12 here take 1200, and the 30 of the other trim below take 3000.
    for (int i = 0; i < 12; i++) { sim::SetButtons(CHAN_ButtonMask(BUT_TRIM_LV_POS)); sim::Advance(40); sim::SetButtons(0); sim::Advance(60); }
    for (int i = 0; i < 30; i++) { sim::SetButtons(CHAN_ButtonMask(BUT_TRIM_LH_NEG)); sim::Advance(40); sim::SetButtons(0); sim::Advance(60); }
    sim::SetVoltage(3950);
    sim::Advance(3000);
    char path[512];
    EMU_SaveScreenshot("/tmp/shots", gui.image, path, sizeof(path));
    printf("%s\n", path);
    // Model picture, battery and power elements.
    memset(&Model.pagecfg2.elem, 0, sizeof(Model.pagecfg2.elem));
    s16 d1[6] = {200, 120, 0, 0, 0, 0}, d2[6] = {20, 60, 0, 0, 0, 0}, d3[6] = {20, 80, 0, 0, 0, 0};
    s16 d4[6] = {20, 150, 0, 0, 0, 1};
    create_element(&Model.pagecfg2.elem[0], ELEM_MODELICO, d1);
    create_element(&Model.pagecfg2.elem[1], ELEM_BATTERY, d2);
    create_element(&Model.pagecfg2.elem[2], ELEM_TXPOWER, d3);
    create_element(&Model.pagecfg2.elem[3], ELEM_BIGBOX, d4);
    // The elements were replaced directly in Model, behind the page's back, so the main page is
    // opened again before the second shot.
    PAGE_ChangeByID(PAGEID_MAIN, 0);
    sim::Advance(1300);
    EMU_SaveScreenshot("/tmp/shots", gui.image, path, sizeof(path));
    printf("%s\n", path);
    sim::Reset();
}
#include "gui/gui.h"
TEST(ZZShots, DialogEnter) {
    if (!getenv("SHOT_MODELS")) GTEST_SKIP();
    sim::Reset();
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
    exe[n] = 0;
    std::string staged = (fs::path(exe).parent_path().parent_path() / "filesystem/zarn8").string();
    std::string root = sim::MakeFileSystem();
    fs::copy(staged, root, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    sim::WriteFile("tx.ini", "current_model=4\nsplash_delay=0\n");
    sim::Boot(500);
    printf("modal %p page %d\n", (void*)GUI_IsModal(), PAGE_GetID());
    // A full press and release, with time to react after it. The same line is printed before and
    // after, so the two can be compared for the effect of ENTER.
    sim::SetButtons(CHAN_ButtonMask(BUT_ENTER)); sim::Advance(50); sim::SetButtons(0); sim::Advance(300);
    printf("modal %p page %d\n", (void*)GUI_IsModal(), PAGE_GetID());
    sim::Reset();
}
