/*
 * Runs the alarm scheduler and the clock guard directly, with no machine behind them. The fixed
 * scenarios set, unset and dispatch a few alarms and then read the context's pending table and its
 * cached leader, meaning the next alarm's slot and clock. The random test feeds the same
 * operations to a real context and to a plain model and compares them slot by slot after every
 * step. There the alarm callback changes both sides itself, because dispatch happens inside the
 * scheduler's own call. The guard tests check how much is subtracted from a clock and who is told.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/alarm.h"
#include "core/clkguard.h"

namespace {

struct AlarmFixture : ::testing::Test {
    alarm_context_t *ctx = nullptr;
    // An alarm's position here is its id, and callbacks use the id to find the alarm again.
    std::vector<alarm_t *> alarms;
    std::vector<int> ran;  // ids in dispatch order
    std::vector<CLOCK> offsets;

    void SetUp() override { ctx = alarm_context_new("Test"); }
    void TearDown() override { alarm_context_destroy(ctx); }

    // A callback receives a single pointer, so the fixture and the id travel together in one
    // struct.
    struct Cookie {
        AlarmFixture *fixture;
        int id;
    };
    // Alarms keep pointers into this vector, so it must not grow once make() has handed out
    // addresses.
    std::vector<Cookie> cookies;

    // Logs the dispatch, then takes the alarm out of the pending table so that one set gives one
    // entry in ran.
    static void unset_self(CLOCK offset, void *data)
    {
        auto *c = static_cast<Cookie *>(data);
        c->fixture->ran.push_back(c->id);
        c->fixture->offsets.push_back(offset);
        alarm_unset(c->fixture->alarms[c->id]);
    }

    void make(int n)
    {
        // The full size is set before any address is taken. Growing element by element could move
        // the cookies and leave earlier alarms with dangling pointers.
        cookies.resize(n);
        for (int i = 0; i < n; i++) {
            cookies[i] = {this, i};
            std::string name = std::to_string(i);
            name.insert(0, 1, 'A'); // GCC 12 warns falsely (-Wrestrict) on "A" + std::string
            alarms.push_back(alarm_new(ctx, name.c_str(), unset_self, &cookies[i]));
        }
    }
};

TEST_F(AlarmFixture, NewContextHasNothingPending)
{
    EXPECT_STREQ(ctx->name, "Test");
    EXPECT_EQ(ctx->num_pending_alarms, 0u);
    // CLOCK_MAX and -1 together mean that nothing is pending.
    EXPECT_EQ(ctx->next_pending_alarm_clk, CLOCK_MAX);
    EXPECT_EQ(ctx->next_pending_alarm_idx, -1);
}

TEST_F(AlarmFixture, EqualClocksFirstSetRunsFirst)
{
    make(2);
    alarm_set(alarms[0], 100);
    alarm_set(alarms[1], 100);
    EXPECT_EQ(ctx->next_pending_alarm_idx, 0);  // an equal clock does not take the lead
    CLOCK clk = 100;
    alarm_context_run_due(ctx, &clk);
    // Alarm 0 unsets itself in its callback, which makes alarm 1 the leader. It is still due at
    // 100, so the same call runs it too.
    EXPECT_EQ(ran, (std::vector<int>{0, 1}));
    EXPECT_EQ(ctx->next_pending_alarm_clk, CLOCK_MAX);
    EXPECT_EQ(ctx->next_pending_alarm_idx, -1);
}

TEST_F(AlarmFixture, ResettingTheLeaderRescansToHighestEqualSlot)
{
    make(3);
    alarm_set(alarms[0], 50);
    alarm_set(alarms[1], 80);
    alarm_set(alarms[2], 80);
    alarm_set(alarms[0], 200);  // leader moves later: rescan picks the higher of the two 80s
    EXPECT_EQ(ctx->next_pending_alarm_idx, 2);
    EXPECT_EQ(ctx->next_pending_alarm_clk, 80u);
    CLOCK clk = 300;
    alarm_context_run_due(ctx, &clk);
    // Alarm 2 leaves first, then the rescan finds alarm 1 at 80 and last alarm 0 at 200. An offset
    // is the lateness: 300 - 80 = 220 twice, then 300 - 200 = 100.
    EXPECT_EQ(ran, (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(offsets, (std::vector<CLOCK>{220, 220, 100}));
}

TEST_F(AlarmFixture, UnsetMovesLastSlotAndNextIndexFollows)
{
    make(4);
    alarm_set(alarms[0], 10);
    alarm_set(alarms[1], 20);
    alarm_set(alarms[2], 30);
    alarm_set(alarms[3], 5);  // slot 3 is next
    alarm_unset(alarms[1]);   // slot 3 moves into slot 1
    EXPECT_EQ(ctx->num_pending_alarms, 3u);
    EXPECT_EQ(ctx->pending_alarms[1].alarm, alarms[3]);
    EXPECT_EQ(alarms[3]->pending_idx, 1);
    EXPECT_EQ(alarms[1]->pending_idx, -1);
    // The alarm that moved was the leader itself, so the index must change from 3 to 1 while the
    // clock stays 5.
    EXPECT_EQ(ctx->next_pending_alarm_idx, 1);
    EXPECT_EQ(ctx->next_pending_alarm_clk, 5u);

    alarm_unset(alarms[1]);  // idle: nothing
    EXPECT_EQ(ctx->num_pending_alarms, 3u);
    for (int i : {0, 2, 3}) {
        alarm_unset(alarms[i]);
    }
    EXPECT_EQ(ctx->num_pending_alarms, 0u);
    EXPECT_EQ(ctx->next_pending_alarm_clk, CLOCK_MAX);
    EXPECT_EQ(ctx->next_pending_alarm_idx, -1);
}

TEST_F(AlarmFixture, CallbackSettingADueAlarmRunsInSameCall)
{
    make(1);
    // A lambda without captures converts to a plain callback pointer, and a static can be used
    // without capturing it. It keeps its value between runs, hence the explicit zero.
    static int runs;
    runs = 0;
    alarm_t *a = alarm_new(ctx, "again", [](CLOCK, void *data) {
        auto *self = static_cast<alarm_t *>(*static_cast<alarm_t **>(data));
        if (++runs < 3) {
            // The first two runs set clocks 11 and 12, both below the 20 being served, so the
            // dispatch loop has to pick the alarm up again. The third run unsets it.
            alarm_set(self, 10 + runs);  // already due
        } else {
            alarm_unset(self);
        }
    }, nullptr);
    alarm_t *holder = a;
    // The alarm's address is known only after alarm_new returns, so its data is filled in
    // afterwards. The local holder outlives the dispatch below.
    a->data = &holder;
    alarm_set(a, 10);
    CLOCK clk = 20;
    alarm_context_run_due(ctx, &clk);
    EXPECT_EQ(runs, 3);
}

TEST_F(AlarmFixture, TooManyAlarmsLeavesContextUnchanged)
{
    make(257);
    for (int i = 0; i < 256; i++) {
        // The clocks fall from 1000 to 745, so each set takes the lead and all 256 slots end up in
        // use.
        alarm_set(alarms[i], 1000 - i);
    }
    alarm_context_t before = *ctx;
    testing::internal::CaptureStdout();
    // Clock 1 is earlier than all pending ones. Had any part of the set gone through, the leader
    // fields would show it as well as the table.
    alarm_set(alarms[256], 1);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("alarm_set(): Too many alarms set!"), std::string::npos) << out;
    EXPECT_EQ(alarms[256]->pending_idx, -1);
    EXPECT_EQ(std::memcmp(&before, ctx, sizeof(before)), 0);
}

TEST_F(AlarmFixture, TimeWarpMovesPendingClocksOnly)
{
    // With nothing pending the marker CLOCK_MAX must stay as it is and not turn into CLOCK_MAX -
    // 1000.
    alarm_context_time_warp(ctx, 1000, -1);
    EXPECT_EQ(ctx->next_pending_alarm_clk, CLOCK_MAX);
    make(2);
    alarm_set(alarms[0], 5000);
    alarm_set(alarms[1], 7000);
    // The last argument is a direction: 0 leaves clocks alone, -1 subtracts the amount and 1 adds
    // it. Alarm 0 goes 5000, 4000, 4500.
    alarm_context_time_warp(ctx, 1000, 0);
    EXPECT_EQ(ctx->next_pending_alarm_clk, 5000u);
    alarm_context_time_warp(ctx, 1000, -1);
    EXPECT_EQ(ctx->next_pending_alarm_clk, 4000u);
    EXPECT_EQ(ctx->pending_alarms[1].clk, 6000u);
    alarm_context_time_warp(ctx, 500, 1);
    EXPECT_EQ(ctx->next_pending_alarm_clk, 4500u);
}

TEST_F(AlarmFixture, DestroyUnlinksAndUnsets)
{
    make(3);
    alarm_set(alarms[1], 5);
    alarm_destroy(alarms[1]);
    alarm_destroy(nullptr);
    EXPECT_EQ(ctx->num_pending_alarms, 0u);
    // New alarms are linked in at the head, so the list ran 2, 1, 0. Taking out the middle one
    // must join 2 and 0 in both directions.
    EXPECT_EQ(ctx->alarms, alarms[2]);
    EXPECT_EQ(ctx->alarms->next, alarms[0]);
    EXPECT_EQ(alarms[0]->prev, alarms[2]);
    alarm_destroy(alarms[2]);  // the head
    EXPECT_EQ(ctx->alarms, alarms[0]);
    EXPECT_EQ(alarms[0]->prev, nullptr);
}

// Reference scheduler written straight from the rules: slots in a vector, removal moves the last
// slot into the hole, an equal clock never takes the lead on insertion, rescans prefer the
// highest slot.
struct ModelContext {
    // Pairs of alarm id and clock, in the same order as the context's pending table.
    std::vector<std::pair<int, CLOCK>> slots;
    // The slot of each alarm, or -1 while it is idle; the counterpart of pending_idx.
    std::vector<int> index_of;
    int next = -1;
    int refused = 0;

    explicit ModelContext(int n) : index_of(n, -1) {}

    CLOCK next_clk() const { return next < 0 ? CLOCK_MAX : slots[next].second; }
    void rescan()
    {
        next = -1;
        CLOCK best = CLOCK_MAX;
        for (size_t i = 0; i < slots.size(); i++) {
            // With <= a tie goes to the later slot: clocks 80, 80 give slot 1. Using < would give
            // slot 0 and disagree with the context.
            if (slots[i].second <= best) {
                best = slots[i].second;
                next = (int)i;
            }
        }
    }
    void set(int id, CLOCK clk)
    {
        int i = index_of[id];
        if (i < 0) {
            // The limit applies to new entries only. An alarm that is already pending can be moved
            // even when the table is full.
            if (slots.size() == 256) {
                refused++;
                return;
            }
            slots.push_back({id, clk});
            index_of[id] = (int)slots.size() - 1;
            if (clk < next_clk()) {
                next = index_of[id];
            }
            return;
        }
        // Both answers are needed before the slot is written, because next_clk() may read that
        // very slot.
        bool was_next = i == next;
        bool earlier = clk < next_clk();
        slots[i].second = clk;
        // A change that neither beats the leader nor touches it skips the rescan. With slot 0
        // leading at 50, moving slot 2 to 50 therefore leaves slot 0 in the lead.
        if (earlier || was_next) {
            rescan();
        }
    }
    void unset(int id)
    {
        int i = index_of[id];
        if (i < 0) {
            return;
        }
        index_of[id] = -1;
        int last = (int)slots.size() - 1;
        if (i != last) {
            slots[i] = slots[last];
            index_of[slots[i].first] = i;
        }
        slots.pop_back();
        if (slots.empty()) {
            next = -1;
        } else if (i == next) {
            // The leader is gone and its slot may now hold the moved entry, so the index alone
            // says nothing. This check must come before the one for a moved leader.
            rescan();
        } else if (next == last) {
            next = i;
        }
    }
};

// Owns the real context and its model, and holds the clock they share. The two must receive
// identical operations in identical order.
struct RandomRun {
    alarm_context_t *ctx;
    std::vector<alarm_t *> alarms;
    ModelContext model;
    // The fixed seed repeats the same sequence on each run, so a reported operation number can be
    // reproduced.
    std::mt19937 rng{12345};
    CLOCK now = 0;
    bool mismatch = false;
    int dispatched = 0;

    explicit RandomRun(int n) : ctx(alarm_context_new("Random")), model(n)
    {
        for (int i = 0; i < n; i++) {
            alarms.push_back(alarm_new(ctx, "R", callback, this));
        }
    }
    ~RandomRun() { alarm_context_destroy(ctx); }


    CLOCK random_clk() { return now + (CLOCK)(rng() % 40); }  // a narrow range makes ties common

    static void callback(CLOCK offset, void *data)
    {
        auto *run = static_cast<RandomRun *>(data);
        // The model's leader is read before either side changes. It names the alarm that the
        // context should be dispatching right now.
        int id = run->model.slots[run->model.next].first;
        if (run->ctx->pending_alarms[run->ctx->next_pending_alarm_idx].alarm != run->alarms[id]
            || offset != run->now - run->model.next_clk()) {
            run->mismatch = true;
            // After a mismatch the model is left alone, but the real alarm still has to go, or it
            // would remain due. same() reports the flag later.
            alarm_unset(run->ctx->pending_alarms[run->ctx->next_pending_alarm_idx].alarm);
            return;
        }
        run->dispatched++;
        if (run->rng() % 3 == 0) {
            alarm_unset(run->alarms[id]);
            run->model.unset(id);
        } else {
            // The new clock lies 1 to 40 cycles ahead, so this alarm is not due again within the
            // same call.
            CLOCK c = run->now + 1 + (CLOCK)(run->rng() % 40);
            alarm_set(run->alarms[id], c);
            run->model.set(id, c);
        }
    }

    ::testing::AssertionResult same() const
    {
        if (mismatch) {
            return ::testing::AssertionFailure() << "dispatched a different alarm than the model";
        }
        // Equal counts come first, since the loop below indexes both tables by the model's size.
        if (ctx->num_pending_alarms != model.slots.size()) {
            return ::testing::AssertionFailure() << "pending count " << ctx->num_pending_alarms
                                                 << " vs " << model.slots.size();
        }
        for (size_t i = 0; i < model.slots.size(); i++) {
            if (ctx->pending_alarms[i].alarm != alarms[model.slots[i].first]
                || ctx->pending_alarms[i].clk != model.slots[i].second
                || alarms[model.slots[i].first]->pending_idx != (int)i) {
                return ::testing::AssertionFailure() << "slot " << i << " differs";
            }
        }
        if (ctx->next_pending_alarm_idx != model.next || ctx->next_pending_alarm_clk != model.next_clk()) {
            return ::testing::AssertionFailure() << "next " << ctx->next_pending_alarm_idx << " vs "
                                                 << model.next;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST(AlarmModel, RandomOperationsMatchReference)
{
    // More alarms than slots so that the 256 limit is hit as well.
    RandomRun run(300);
    testing::internal::CaptureStdout();  // the refused sets log
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (int op = 0; op < 100000; op++) {
        int id = (int)(run.rng() % 300);
        // Every other stretch of operations runs no alarms, so the table fills up to its limit.
        const bool filling = (op / 5000) % 2 == 1;
        // Outside the filling stretches, half the operations set, a quarter unset and a quarter
        // dispatch. While filling, nine in ten set and the rest unset.
        const unsigned int kind = filling ? (run.rng() % 10 == 0 ? 2 : 0) : run.rng() % 4;
        switch (kind) {
        case 0:
        case 1: {
            CLOCK c = run.random_clk();
            alarm_set(run.alarms[id], c);
            run.model.set(id, c);
            break;
        }
        case 2:
            alarm_unset(run.alarms[id]);
            run.model.unset(id);
            break;
        case 3:
            run.now += run.rng() % 8;
            alarm_context_run_due(run.ctx, &run.now);
            break;
        }
        result = run.same();
        if (!result) {
            result << " after operation " << op;
            break;
        }
    }
    // The loop ends with break and not return, so the capture is closed on a mismatch too.
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(result);
    // The run must have exercised the full table and plenty of dispatches.
    EXPECT_GT(run.model.refused, 0);
    // Without these two checks a change to the odds above could leave the limit or the dispatch
    // path untested while the test still passed.
    EXPECT_GT(run.dispatched, 10000);
}

struct GuardCase {
    CLOCK base;
    CLOCK clk;
    CLOCK expect_amount;
    CLOCK expect_clk;
};

TEST(ClkGuard, RebaseAmounts)
{
    // Once the clock reaches the limit, the amount is limit - 0xfffff, here 0xffe00001, rounded
    // down to a multiple of the base. For base 19656 the remainder is 19401, which gives
    // 0xffdfb438. Base 0 means no rounding, and one cycle below the limit nothing happens.
    const GuardCase cases[] = {
        {19656, 0xfff00000u, 0xffdfb438u, 0x104bc8u},
        {19656, 0xffefffffu, 0, 0xffefffffu},
        {0, 0xfff00000u, 0xffe00001u, 0xfffffu},
        {0, 0xfff00005u, 0xffe00001u, 0x100004u},
    };
    for (const GuardCase &c : cases) {
        CLOCK clk = c.clk;
        clk_guard_t *guard = clk_guard_new(&clk, 0xfff00000u);
        ASSERT_NE(guard, nullptr);
        clk_guard_set_clk_base(guard, c.base);
        EXPECT_EQ(clk_guard_prevent_overflow(guard), c.expect_amount) << std::hex << c.clk;
        EXPECT_EQ(clk, c.expect_clk) << std::hex << c.clk;
        clk_guard_destroy(guard);
    }
}

TEST(ClkGuard, CallbacksNewestFirstAndLimitFloor)
{
    CLOCK clk = 0;
    // 0x2ffffd is the lowest limit accepted; one less yields no guard.
    EXPECT_EQ(clk_guard_new(&clk, 0x2ffffcu), nullptr);
    clk_guard_t *guard = clk_guard_new(&clk, 0x2ffffdu);
    ASSERT_NE(guard, nullptr);

    // The callback is a lambda without captures, so its log and the ids it points to are static.
    static std::vector<std::pair<int, CLOCK>> calls;
    calls.clear();
    static int ids[2] = {1, 2};
    auto cb = [](CLOCK amount, void *data) { calls.push_back({*static_cast<int *>(data), amount}); };
    clk_guard_add_callback(guard, cb, &ids[0]);
    clk_guard_add_callback(guard, cb, &ids[1]);
    clk_guard_set_clk_base(guard, 1000);
    clk = 0x300000;
    CLOCK amount = clk_guard_prevent_overflow(guard);
    EXPECT_EQ(amount, clk_guard_clock_sub(guard));
    // The limit 0x2ffffd minus 0xfffff is 0x1ffffe, or 2097150. Rounded down to a multiple of 1000
    // that is 2097000.
    EXPECT_EQ(amount, 0x1ffffeu - 0x1ffffeu % 1000);
    EXPECT_EQ(calls, (std::vector<std::pair<int, CLOCK>>{{2, amount}, {1, amount}}));
    clk_guard_destroy(guard);
}

}  // namespace
