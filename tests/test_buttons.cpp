/*
 * Drives the button scanner on a simulated clock and checks which handlers hear which events, and
 * when. Tests register Handler records through listen, and Hold then sets the button state and
 * scans once per millisecond. Handlers that the scanner calls land in record, which appends to the
 * shared events list and answers whether it consumes the event. The fixture clears that list and
 * notes the start time before a test, so the expected times count from the last reset of t0. Tests
 * that run several cases reset the scanner and the list themselves.
 */
#include "sim_fixture.h"
#include "buttons.h"

#include <memory>
#include <string>
#include <vector>

namespace {

const u32 ENTER = CHAN_ButtonMask(BUT_ENTER);
const u32 UP = CHAN_ButtonMask(BUT_UP);
const u32 DOWN = CHAN_ButtonMask(BUT_DOWN);
// Bits 12 to 17. The tests rely on this mask covering ENTER, UP and DOWN, so one handler
// registered for it hears all three.
const u32 NAV = 0x3F000;

struct Event {
    int handler;
    u32 ms; // since the test started
    u32 buttons;
    unsigned flags;
};

std::vector<Event> events;
// Clock value that Event::ms is counted from. A test that resets the clock must set this again.
u32 t0;

// A handler that records what it is offered and consumes the events in `consume`.
struct Handler {
    // The tests fill this struct by position, as in {1, BUTTON_PRESS, {}}, so the field order
    // matters; on_call is then left null.
    int id;
    unsigned consume;
    buttonAction_t action;
    void (*on_call)(Handler *h) = nullptr;
};

unsigned record(u32 button, unsigned flags, void *data) {
    Handler *h = static_cast<Handler *>(data);
    // The unsigned difference stays right when the clock passes its maximum and starts again from
    // 0.
    events.push_back({h->id, sim::Now() - t0, button, flags});
    // Runs before the return line reads h->consume, so a callback may unregister the record but
    // must not free it.
    if (h->on_call) h->on_call(h);
    // One shared bit is enough to consume: a mask of press and long press takes either event.
    return (flags & h->consume) ? 1 : 0;
}

void listen(Handler &h, u32 buttons, unsigned flags) {
    // Hands over the addresses of the action and of h itself, so h must stay in place for as long
    // as it is registered.
    BUTTON_RegisterCallback(&h.action, buttons, flags, record, &h);
}

class Buttons : public SimTest {
  protected:
    void SetUp() override {
        SimTest::SetUp();
        BUTTON_Init();
        events.clear();
        // Taken last, so the first scan of a test falls at 0 ms.
        t0 = sim::Now();
    }
    void TearDown() override {
        // The handlers are mostly locals of the test body and are gone by now, so the scanner is
        // reset before the base fixture is taken down.
        BUTTON_Init();
        SimTest::TearDown();
    }
    // Holds `buttons` for ms milliseconds, scanning once every millisecond.
    void Hold(u32 buttons, u32 ms) {
        sim::SetButtons(buttons);
        for (u32 i = 0; i < ms; i++) {
            // Scanning comes before the clock step. Hold(ENTER, 1250) scans at 0 to 1249 ms, and a
            // following Hold(0, 1) sees the release at exactly 1250.
            BUTTON_Handler();
            sim::Advance(1);
        }
    }
    static std::vector<Event> Of(unsigned flags) {
        std::vector<Event> out;
        for (const Event &e : events) {
            // Matches on any shared bit, so a release with flags 0x42 is still found when asking
            // for BUTTON_RELEASE.
            if (e.flags & flags) out.push_back(e);
        }
        return out;
    }
};

TEST_F(Buttons, LongHoldRepeatsEvery100msAndItsReleaseCarriesHadLongpress) {
    Handler h{1, BUTTON_PRESS | BUTTON_LONGPRESS, {}};
    listen(h, ENTER, BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS);
    Hold(ENTER, 1250);
    Hold(0, 1);

    // One press at 0, eight long presses at 501, 601 and so on to 1201, and one release at 1250.
    // The next repeat would be due at 1301.
    ASSERT_EQ(events.size(), 10u);
    EXPECT_EQ(events[0].flags, (unsigned)BUTTON_PRESS);
    EXPECT_EQ(events[0].ms, 0u);
    for (int i = 1; i <= 8; i++) {
        EXPECT_EQ(events[i].flags, (unsigned)BUTTON_LONGPRESS);
        EXPECT_EQ(events[i].ms, 401u + 100u * i) << "long press " << i;
        EXPECT_EQ(events[i].buttons, ENTER);
    }
    // The release bit 0x02 plus 0x40, which is present when the hold produced a long press; a
    // short tap gives the release bit alone.
    EXPECT_EQ(events[9].flags, 0x42u);
    EXPECT_EQ(events[9].ms, 1250u);
    EXPECT_EQ(events[9].buttons, ENTER);
}

TEST_F(Buttons, ShortTapGivesPressAndPlainRelease) {
    Handler h{1, BUTTON_PRESS, {}};
    listen(h, ENTER, BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS);
    Hold(ENTER, 200);
    Hold(0, 1000);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].flags, (unsigned)BUTTON_PRESS);
    EXPECT_EQ(events[1].flags, (unsigned)BUTTON_RELEASE);
    EXPECT_EQ(events[1].ms, 200u);
}

TEST_F(Buttons, HoldEndsCorrectlyAcrossTheClockWrap) {
    // The clock starts 201 ms before it returns to 0, so the wrap falls inside the wait for the
    // first long press.
    sim::Reset(0xFFFFFFFFu - 200);
    BUTTON_Init();
    // SetUp took t0 from the old clock; without this line all the recorded times would be off.
    t0 = sim::Now();
    Handler h{1, BUTTON_PRESS | BUTTON_LONGPRESS, {}};
    listen(h, ENTER, BUTTON_PRESS | BUTTON_LONGPRESS);
    Hold(ENTER, 700);
    auto longs = Of(BUTTON_LONGPRESS);
    ASSERT_EQ(longs.size(), 2u);
    EXPECT_EQ(longs[0].ms, 501u);
    EXPECT_EQ(longs[1].ms, 601u);
}

TEST_F(Buttons, SecondButtonBeforeLongPressRestartsTheTimerForItAlone) {
    Handler h{1, BUTTON_PRESS | BUTTON_LONGPRESS, {}};
    listen(h, NAV, BUTTON_PRESS | BUTTON_LONGPRESS);
    Hold(DOWN, 300);
    // UP joins at 300, so its first long press comes at 300 + 501 = 801. The last scan is at 1099,
    // which leaves room for 901 and 1001 too.
    Hold(DOWN | UP, 800);
    auto presses = Of(BUTTON_PRESS);
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_EQ(presses[1].buttons, UP);
    EXPECT_EQ(presses[1].ms, 300u);
    auto longs = Of(BUTTON_LONGPRESS);
    ASSERT_EQ(longs.size(), 3u);
    EXPECT_EQ(longs[0].ms, 801u);
    for (const Event &e : longs)
        EXPECT_EQ(e.buttons, UP);
}

TEST_F(Buttons, ButtonPressedDuringLongPressIsIgnoredAndRepeatGoesOn) {
    Handler h{1, BUTTON_PRESS | BUTTON_LONGPRESS, {}};
    listen(h, NAV, BUTTON_PRESS | BUTTON_LONGPRESS);
    Hold(DOWN, 701); // long presses at 501 and 601; the next one is due at 701
    Hold(DOWN | UP, 400);
    auto presses = Of(BUTTON_PRESS);
    ASSERT_EQ(presses.size(), 1u);
    auto longs = Of(BUTTON_LONGPRESS);
    // Long presses at 501 and 601, then 702, 802, 902 and 1002. The last scan is at 1100, just
    // before the one due at 1102.
    ASSERT_EQ(longs.size(), 6u);
    EXPECT_EQ(longs[2].ms, 702u); // UP went down at 701: the repeat goes on from the next scan
    for (const Event &e : longs)
        EXPECT_EQ(e.buttons, DOWN);
}

TEST_F(Buttons, RepeatStopsWhenTheRepeatingButtonIsLetGo) {
    Handler h{1, BUTTON_PRESS | BUTTON_LONGPRESS | BUTTON_RELEASE, {}};
    listen(h, NAV, BUTTON_PRESS | BUTTON_LONGPRESS | BUTTON_RELEASE);
    Hold(DOWN, 650);
    Hold(DOWN | UP, 100);
    // Drops the press and the long presses so far, so that whatever follows the release of DOWN
    // stands alone in the list.
    events.clear();
    Hold(UP, 1000); // DOWN let go, UP still held: UP never got a press
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].buttons, DOWN);
    EXPECT_EQ(events[0].flags, 0x42u);
}

TEST_F(Buttons, FirstOrdinaryHandlerThatConsumesTakesTheHold) {
    Handler first{1, BUTTON_PRESS, {}}, second{2, BUTTON_PRESS, {}};
    listen(first, ENTER, BUTTON_PRESS | BUTTON_RELEASE);
    // Emptied between the two registrations so the comparison below sees just the warning caused
    // by the second one.
    sim::ClearConsole();
    listen(second, ENTER, BUTTON_PRESS | BUTTON_RELEASE);
    EXPECT_EQ(sim::Console(), "WARNING: Button 00010000 with flags 3 is already assigned\n");
    Hold(ENTER, 100);
    Hold(0, 1);
    ASSERT_EQ(events.size(), 2u);
    for (const Event &e : events)
        EXPECT_EQ(e.handler, 1);
    EXPECT_EQ(events[1].flags, (unsigned)BUTTON_RELEASE);
}

TEST_F(Buttons, ReleaseReachesOnlyTheHandlerThatTookThePress) {
    struct Case {
        unsigned first_consumes, second_consumes;
        int released_to; // 0: nobody
    };
    // Consumed masks of both handlers and who should get the release. With {0, BUTTON_PRESS, 2}
    // the first handler sees the press but lets it pass, so the release belongs to the second.
    const Case cases[] = {
        {BUTTON_PRESS, BUTTON_PRESS, 1},
        {0, BUTTON_PRESS, 2},
        {0, 0, 0},
        {0, BUTTON_LONGPRESS, 2}, // a long press takes the hold too
    };
    for (const Case &c : cases) {
        // The handlers of the previous case no longer exist, so the scanner must be reset before
        // new ones are registered.
        BUTTON_Init();
        events.clear();
        Handler first{1, c.first_consumes, {}}, second{2, c.second_consumes, {}};
        const unsigned all = BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS;
        listen(first, ENTER, all);
        listen(second, ENTER, all);
        // Must last beyond 501 ms, or the case that consumes just the long press would never take
        // the hold.
        Hold(ENTER, 700);
        Hold(0, 1);
        std::vector<int> got;
        for (const Event &e : Of(BUTTON_RELEASE))
            got.push_back(e.handler);
        std::vector<int> want;
        if (c.released_to) want.push_back(c.released_to);
        EXPECT_EQ(got, want) << "first " << c.first_consumes << " second " << c.second_consumes;
    }
}

TEST_F(Buttons, PriorityHandlersGoFirstNewestFirst) {
    Handler ordinary{1, BUTTON_PRESS, {}}, older{2, 0, {}}, newer{3, 0, {}};
    listen(ordinary, ENTER | UP, BUTTON_PRESS);
    listen(older, NAV, BUTTON_PRESS | BUTTON_PRIORITY);
    sim::ClearConsole();
    listen(newer, NAV, BUTTON_PRESS | BUTTON_PRIORITY);
    EXPECT_EQ(sim::Console(), ""); // priority handlers never warn
    // UP is in the masks of all three handlers and none but the ordinary one consumes, so the
    // press travels the whole chain.
    Hold(UP, 10);
    std::vector<int> order;
    for (const Event &e : events)
        order.push_back(e.handler);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));

    events.clear();
    Hold(0, 10);
    // record reads consume at each call, so this works without registering again. The newest
    // handler now ends the chain and the other two hear nothing.
    newer.consume = BUTTON_PRESS;
    Hold(ENTER, 10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handler, 3);
}

TEST_F(Buttons, RegisteringAgainMovesTheRecordAndUnregisteringStopsIt) {
    Handler a{1, 0, {}}, b{2, 0, {}};
    listen(a, ENTER, BUTTON_PRESS);
    listen(b, ENTER, BUTTON_PRESS);
    listen(a, ENTER, BUTTON_PRESS); // now after b, and only once
    Hold(ENTER, 10);
    std::vector<int> order;
    for (const Event &e : events)
        order.push_back(e.handler);
    EXPECT_EQ(order, (std::vector<int>{2, 1}));

    BUTTON_UnregisterCallback(&b.action);
    BUTTON_UnregisterCallback(&b.action); // not in the chain any more: nothing happens
    events.clear();
    // ENTER is still down from the first hold; it has to be seen released before it can give a new
    // press.
    Hold(0, 10);
    Hold(ENTER, 10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handler, 1);
}

TEST_F(Buttons, InterruptLongPressStopsTheRepeatUntilTheRelease) {
    struct Case {
        u32 interrupt_at;
        size_t longs;
        unsigned release_flags;
    };
    // At 650 the long presses of 501 and 601 have gone out, so the release still carries 0x42. At
    // 300 none has, so the release is plain.
    const Case cases[] = {
        {650, 2, 0x42}, // after two long presses
        {300, 0, BUTTON_RELEASE},
    };
    for (const Case &c : cases) {
        BUTTON_Init();
        events.clear();
        t0 = sim::Now();
        Handler h{1, BUTTON_PRESS | BUTTON_LONGPRESS, {}};
        listen(h, ENTER, BUTTON_PRESS | BUTTON_RELEASE | BUTTON_LONGPRESS);
        Hold(ENTER, c.interrupt_at);
        BUTTON_InterruptLongPress();
        Hold(ENTER, 1000);
        EXPECT_EQ(Of(BUTTON_LONGPRESS).size(), c.longs);
        Hold(0, 1);
        ASSERT_EQ(Of(BUTTON_RELEASE).size(), 1u);
        EXPECT_EQ(Of(BUTTON_RELEASE)[0].flags, c.release_flags);

        events.clear(); // the next hold repeats again
        Hold(ENTER, 650);
        EXPECT_EQ(Of(BUTTON_LONGPRESS).size(), 2u);
        Hold(0, 1);
    }
}

TEST_F(Buttons, ReleaseAndPressInOneScanReachTheirOwnHandlers) {
    Handler down{1, BUTTON_PRESS, {}}, up{2, BUTTON_PRESS, {}};
    listen(down, DOWN, BUTTON_PRESS | BUTTON_RELEASE);
    listen(up, NAV, BUTTON_PRESS | BUTTON_RELEASE);
    Hold(DOWN, 100);
    // The scan at 100 ms finds DOWN gone and UP pressed together. The release is delivered first,
    // to the handler that took DOWN, and then the press to the one listening for UP.
    Hold(UP, 100);
    Hold(0, 1);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[1].handler, 1);
    EXPECT_EQ(events[1].buttons, DOWN);
    EXPECT_EQ(events[1].flags, (unsigned)BUTTON_RELEASE);
    EXPECT_EQ(events[2].handler, 2);
    EXPECT_EQ(events[2].flags, (unsigned)BUTTON_PRESS);
    EXPECT_EQ(events[3].handler, 2);
    EXPECT_EQ(events[3].flags, (unsigned)BUTTON_RELEASE);
}

TEST_F(Buttons, HandlersMayLeaveTheChainFromTheirCallback) {
    // Records on the heap, so that a chain or hold still pointing at a freed one shows up
    // under the address sanitizer.
    auto leaving = std::make_unique<Handler>(Handler{1, 0, {}});
    leaving->on_call = [](Handler *h) { BUTTON_UnregisterCallback(&h->action); };
    auto taker = std::make_unique<Handler>(Handler{2, BUTTON_PRESS, {}});
    taker->on_call = [](Handler *h) { BUTTON_UnregisterCallback(&h->action); };
    Handler after{3, BUTTON_PRESS, {}};
    listen(*leaving, ENTER, BUTTON_PRESS | BUTTON_RELEASE);
    listen(*taker, ENTER, BUTTON_PRESS | BUTTON_RELEASE);
    listen(after, ENTER, BUTTON_PRESS | BUTTON_RELEASE);
    // The first handler leaves without consuming, so the walk must still reach the second, which
    // consumes and leaves as well. The third hears nothing of this hold.
    Hold(ENTER, 10);
    leaving.reset();
    taker.reset();
    Hold(0, 10); // the release has no taker left
    Hold(ENTER, 10);
    Hold(0, 10);
    std::vector<int> order;
    for (const Event &e : events)
        order.push_back(e.handler);
    // Handlers 1 and 2 hear the first press, nobody its release, and handler 3 both press and
    // release of the second hold.
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 3}));
}

TEST_F(Buttons, RecordReusedAfterUnregisteringGetsNoReleaseOfTheOldHold) {
    // A page takes the press and closes during the hold; the next page registers a record in
    // the same storage. The release of the old hold is not its business.
    Handler page{1, BUTTON_PRESS | BUTTON_RELEASE, {}};
    listen(page, ENTER, BUTTON_PRESS | BUTTON_RELEASE);
    Hold(ENTER, 10);
    BUTTON_UnregisterCallback(&page.action);
    // A release wrongly delivered to the reused record would be logged as handler 2 and make a
    // second event.
    page.id = 2;
    listen(page, ENTER, BUTTON_PRESS | BUTTON_RELEASE);
    Hold(0, 10);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].handler, 1);
}

} // namespace
