// The job window's decisions without a window: captions and pictures by job type and state,
// controls by state, the figures, speed bands, scheme words, the probe of a target list, the job
// options and the rules run when a job changes state.
#include "gui/wipe/job_view.h"

#include "gui/wipe/animator.h"
#include "gui/wipe/drive_items.h"
#include "services/settings.h"
#include "tests/gui/gui_test.h"
#include "vandel/convert.h"
#include "vandel/eta_builder.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace olvex;
using oblivar::test::load_table;
using oblivar::test::table_scope;

// Every key reads as itself ("%1" keys show their argument after it), so a test sees which key
// was chosen.
class JobView : public ::testing::Test {
protected:
    // Builds one text table in the record format load_table reads (a KEY line, a LANG line and a
    // TEXT line per record), so every test in the fixture runs against the same known strings.
    void SetUp() override {
        std::string text;
        // Keys that take no argument: each record's text is the key name itself, so comparing a
        // view's text with a key name shows which key the code under test picked.
        for (const char* key :
             {"WIPER_CONFIRM_FILE_TITLE", "WIPER_CONFIRM_VOLUME_TITLE", "WIPER_CONFIRM_DEVICE_TITLE",
              "WIPER_CONFIRM_CLEAN_TITLE", "WIPER_CONFIRM_TRASH_TITLE", "WIPER_WORKING_VOLUME_TITLE",
              "WIPER_WORKING_DEVICE_TITLE", "WIPER_WORKING_CLEAN_TITLE", "WIPER_WORKING_TRASH_TITLE",
              "WIPER_ANALYZING_TOP_LAB", "WIPER_FINALIZING_TOP_LAB", "WIPER_ABORTING_TOP_LAB", "WIPER_SUCCESS_TOP_LAB",
              "WIPER_SUCCESS_DETAIL_LAB", "WIPER_PARTIAL_TOP_LAB", "WIPER_PARTIAL_DETAIL_LAB",
              "WIPER_INCOMPLETE_DETAIL_LAB", "WIPER_UNCONFIRMED_TOP_LAB", "WIPER_UNCONFIRMED_DETAIL_LAB",
              "WIPER_FAILED_TOP_LAB",
              "WIPER_FAILED_DETAIL_LAB", "WIPER_ABORTED_TOP_LAB", "WIPER_ABORTED_DETAIL_LAB", "WIPER_CANCELLED_TOP_LAB",
              "WIPER_CANCELLED_DETAIL_LAB", "WIPER_CONFIRM_LAB",
              "WIPER_PREFIX_LOCATION", "WIPER_PREFIX_VOLUME", "WIPER_PREFIX_DEVICE", "WIPER_PREFIX_TRASH",
              "WIPER_ADMIN_UPPER", "WIPER_TAGLINE_LAB", "WIPER_ABORT_BTN", "WIPER_CLOSE_BTN", "WIPER_RESUME_BTN",
              "WIPER_PAUSE_BTN", "WIPER_RESET_BTN", "WIPER_PAUSED_TEXT", "WIPER_ANALYZING_TEXT", "MISC_DONE_TEXT",
              "MISC_PARTLY_DONE_TEXT", "MISC_UNCONFIRMED_TEXT", "MISC_FAILED_TEXT", "MISC_ABORTED_TEXT"})
            text += std::string("KEY: ") + key + "\nLANG: en\nTEXT: " + key + "\n";
        // Keys that take one argument: the " %1" after the name makes the argument show too, so a
        // files job with seven paths reads "WIPER_WORKING_FILE_TITLE 7". The _ONE keys are the
        // singular forms the code picks when the count is one.
        for (const char* key : {"WIPER_TITLE_TOP_LAB", "WIPER_WORKING_FILE_TITLE", "WIPER_WORKING_FILE_TITLE_ONE",
                                "WIPER_LOC_MULTI_ITEM_LAB", "WIPER_VALUE_WAIT_LAB", "WIPER_VALUE_WAIT_LAB_ONE",
                                "WIPER_VALUE_WAIT_LIMIT_LAB", "WIPER_VALUE_WAIT_LIMIT_LAB_ONE",
                                "WIPER_VALUE_WAITED_TEXT", "WIPER_VALUE_WAITED_TEXT_ONE", "MISC_FILE_TEXT", "MISC_FILES_TEXT", "MISC_DIRECTORY_TEXT", "MISC_DIRECTORIES_TEXT"})
            text += std::string("KEY: ") + key + "\nLANG: en\nTEXT: " + key + " %1\n";
        // load_table returns 0 on success; ASSERT_EQ ends SetUp at once on any other value, so no
        // test body runs against a table that failed to load.
        ASSERT_EQ(load_table(text), 0);
    }
    // A fixture member, so it lives for the whole of each test that uses the table.
    table_scope scope_;
};

// A default job_status with only the job type set; each test then sets just the fields its case
// needs.
job_status status_of(int32_t type) {
    job_status s;
    s.job_type = type;
    return s;
}

// ready: the go-ahead was given (or is awaited); a job aborted without it wrote nothing.
TEST_F(JobView, CaptionsAndPicturesByTypeAndState) {
    // One row per case: the type, state and pause flag given to update_job_view, the three texts
    // and the picture it must produce, and whether the go-ahead was given (true unless a row says
    // otherwise).
    struct row {
        int32_t type, state;
        bool paused;
        const wchar_t *title, *detail, *confirm;
        int picture;
        bool ready = true;
    };
    // The last three rows hold back the go-ahead. An aborted job then gets the CANCELLED texts and
    // keeps its type's picture instead of picture_error, while a failed job reads as failed either
    // way. The paused devices row shows that pausing swaps the type's picture for picture_paused
    // but keeps the working title.
    const row rows[] = {
        {job_none, state_idle, false, L"WIPER_TITLE_TOP_LAB <b>Oblivar:</b>", L"", L"", picture_idle},
        {job_files, state_analysing, false, L"WIPER_ANALYZING_TOP_LAB", L"", L"", picture_files},
        {job_files, state_waiting, false, L"WIPER_CONFIRM_FILE_TITLE", L"", L"WIPER_CONFIRM_LAB", picture_files},
        {job_volumes, state_waiting, false, L"WIPER_CONFIRM_VOLUME_TITLE", L"", L"WIPER_CONFIRM_LAB", picture_volume},
        {job_devices, state_waiting, false, L"WIPER_CONFIRM_DEVICE_TITLE", L"", L"WIPER_CONFIRM_LAB", picture_device},
        {job_free_space, state_waiting, false, L"WIPER_CONFIRM_CLEAN_TITLE", L"", L"WIPER_CONFIRM_LAB", picture_clean},
        {job_recycler, state_waiting, false, L"WIPER_CONFIRM_TRASH_TITLE", L"", L"WIPER_CONFIRM_LAB", picture_trash},
        {job_files, state_wiping, false, L"WIPER_WORKING_FILE_TITLE 7", L"", L"", picture_files},
        {job_volumes, state_wiping, false, L"WIPER_WORKING_VOLUME_TITLE", L"", L"", picture_volume},
        {job_devices, state_wiping, true, L"WIPER_WORKING_DEVICE_TITLE", L"", L"", picture_paused},
        {job_free_space, state_wiping, false, L"WIPER_WORKING_CLEAN_TITLE", L"", L"", picture_clean},
        {job_recycler, state_wiping, false, L"WIPER_WORKING_TRASH_TITLE", L"", L"", picture_trash},
        {job_files, state_removing, false, L"WIPER_FINALIZING_TOP_LAB", L"", L"", picture_files},
        {job_volumes, state_aborting, false, L"WIPER_ABORTING_TOP_LAB", L"", L"", picture_volume},
        {job_files, state_done, false, L"WIPER_SUCCESS_TOP_LAB", L"WIPER_SUCCESS_DETAIL_LAB", L"", picture_done},
        {job_free_space, state_failed, false, L"WIPER_FAILED_TOP_LAB", L"WIPER_FAILED_DETAIL_LAB", L"", picture_error},
        {job_recycler, state_aborted, false, L"WIPER_ABORTED_TOP_LAB", L"WIPER_ABORTED_DETAIL_LAB", L"",
         picture_error},
        {job_volumes, state_aborted, false, L"WIPER_CANCELLED_TOP_LAB", L"WIPER_CANCELLED_DETAIL_LAB", L"",
         picture_volume, false},
        {job_files, state_aborted, false, L"WIPER_CANCELLED_TOP_LAB", L"WIPER_CANCELLED_DETAIL_LAB", L"",
         picture_files, false},
        {job_files, state_failed, false, L"WIPER_FAILED_TOP_LAB", L"WIPER_FAILED_DETAIL_LAB", L"", picture_error,
         false},
    };
    // A fresh view for each row, so nothing left by an earlier row, such as a learnt speed,
    // reaches the next one.
    for (const row& r : rows) {
        job_view v;
        job_status s = status_of(r.type);
        // Seven paths make the files working title read "WIPER_WORKING_FILE_TITLE 7"; the other
        // types' titles take no count, so the same value does them no harm.
        s.path_count = 7;
        s.ready = r.ready;
        // The last argument is the location text; this test checks only the captions, the picture
        // and the copied job type, not the location.
        update_job_view(v, s, r.state, r.paused, L"title");
        SCOPED_TRACE(testing::Message() << "type " << r.type << " state " << r.state);
        EXPECT_EQ(v.title, r.title);
        EXPECT_EQ(v.detail, r.detail);
        EXPECT_EQ(v.confirm, r.confirm);
        EXPECT_EQ(v.image, r.picture);
        EXPECT_EQ(v.job_type, r.type);
    }
}

// A files job counts the paths it was given, with the words for one path when there is one.
TEST_F(JobView, WorkingTitleCountsThePaths) {
    // The counts run in order: 1 picks the _ONE key and 2 and 5 the plural key, each with the
    // count as its argument.
    for (const auto& [paths, title] : std::map<int64_t, std::wstring>{{1, L"WIPER_WORKING_FILE_TITLE_ONE 1"},
                                                                     {2, L"WIPER_WORKING_FILE_TITLE 2"},
                                                                     {5, L"WIPER_WORKING_FILE_TITLE 5"}}) {
        job_view v;
        job_status s = status_of(job_files);
        // Only path_count is set; item_count and the byte figures stay at their defaults, so the
        // count in the title comes from the paths alone.
        s.path_count = paths;
        update_job_view(v, s, state_wiping, false, L"title");
        EXPECT_EQ(v.title, title);
    }
}

// The final words say what happened: items that failed, (no item failed) a part of the target
// the job could not reach, or all overwritten where whether that reached the old content can't
// be told.
TEST_F(JobView, FinalWordsFitTheOutcome) {
    // Besides the state, the inputs that choose the partly-done words are the number of failed
    // items and the unconfirmed flag.
    struct row {
        int32_t type, state;
        int64_t failed;
        bool unconfirmed;
        const wchar_t *title, *detail;
        int picture;
    };
    // For state_partly_done, one or more failed items gives the PARTIAL detail. With none failed,
    // unconfirmed false gives the INCOMPLETE detail and unconfirmed true gives the UNCONFIRMED
    // title and detail, each with picture_warning for every job type shown. A failed job reads as
    // failed with 0 or 3 failed items alike.
    const row rows[] = {
        {job_files, state_done, 0, false, L"WIPER_SUCCESS_TOP_LAB", L"WIPER_SUCCESS_DETAIL_LAB", picture_done},
        {job_files, state_partly_done, 2, false, L"WIPER_PARTIAL_TOP_LAB", L"WIPER_PARTIAL_DETAIL_LAB",
         picture_warning},
        {job_devices, state_partly_done, 1, false, L"WIPER_PARTIAL_TOP_LAB", L"WIPER_PARTIAL_DETAIL_LAB",
         picture_warning},
        // Free space kept back by the file system; content that names outside the job hold.
        {job_free_space, state_partly_done, 0, false, L"WIPER_PARTIAL_TOP_LAB", L"WIPER_INCOMPLETE_DETAIL_LAB",
         picture_warning},
        {job_files, state_partly_done, 0, false, L"WIPER_PARTIAL_TOP_LAB", L"WIPER_INCOMPLETE_DETAIL_LAB",
         picture_warning},
        {job_volumes, state_partly_done, 0, false, L"WIPER_PARTIAL_TOP_LAB", L"WIPER_INCOMPLETE_DETAIL_LAB",
         picture_warning},
        // A file system that writes elsewhere, Wine.
        {job_files, state_partly_done, 0, true, L"WIPER_UNCONFIRMED_TOP_LAB", L"WIPER_UNCONFIRMED_DETAIL_LAB",
         picture_warning},
        {job_volumes, state_partly_done, 0, true, L"WIPER_UNCONFIRMED_TOP_LAB", L"WIPER_UNCONFIRMED_DETAIL_LAB",
         picture_warning},
        {job_free_space, state_failed, 0, false, L"WIPER_FAILED_TOP_LAB", L"WIPER_FAILED_DETAIL_LAB", picture_error},
        {job_files, state_failed, 3, false, L"WIPER_FAILED_TOP_LAB", L"WIPER_FAILED_DETAIL_LAB", picture_error},
        {job_free_space, state_aborted, 0, false, L"WIPER_ABORTED_TOP_LAB", L"WIPER_ABORTED_DETAIL_LAB",
         picture_error},
    };
    for (const row& r : rows) {
        job_view v;
        job_status s = status_of(r.type);
        s.failed_count = r.failed;
        s.unconfirmed = r.unconfirmed;
        // The go-ahead is given in every row, so the aborted row reads ABORTED with picture_error
        // rather than CANCELLED.
        s.ready = true;
        update_job_view(v, s, r.state, false, L"title");
        SCOPED_TRACE(testing::Message() << "type " << r.type << " state " << r.state << " failed " << r.failed
                                        << " unconfirmed " << r.unconfirmed);
        EXPECT_EQ(v.title, r.title);
        EXPECT_EQ(v.detail, r.detail);
        EXPECT_EQ(v.image, r.picture);
    }
}

// While the job waits for volumes to write overwritten attribute values home, its state stays
// what it was: the detail says what it waits for and at most how long, the bar how long it has
// waited, and no time left or speed of a write stands; all of it goes when the wait ends. One
// job's polls in order.
TEST_F(JobView, WaitForValuesIsTextsOfItsOwnThatGoWithIt) {
    // The detail expected while three values wait under a limit of 50: the wait key with its
    // count, then the limit key with its limit, joined by a space.
    const std::wstring wait_3 = L"WIPER_VALUE_WAIT_LAB 3 WIPER_VALUE_WAIT_LIMIT_LAB 50";
    struct row {
        int32_t state;
        bool paused;
        int64_t waiting;
        int32_t seconds, limit, rate;
        const wchar_t *title, *detail, *format;
        bool time_left, speed_known;
    };
    // Traced: poll 0 is a plain write at rate 5. Polls 1 to 3 wait for three values, and the bar
    // shows the seconds waited, or the pause text when paused. Poll 4 ends the wait, and the speed
    // stays unknown at rate 0 until poll 5 reports 7. Polls 6 to 8 wait while finishing and
    // stopping: a limit of 1 picks both _ONE forms, and a limit of 0 drops the limit text. Poll 9
    // has ended, so its leftover counts show nothing.
    const row polls[] = {
        {state_wiping, false, 0, 0, 0, 5, L"WIPER_WORKING_FILE_TITLE 2", L"", L"%p%", true, true},
        // Mid-job, at as many open files as it may hold; the rate of the last write still reported.
        {state_wiping, false, 3, 0, 50, 5, L"WIPER_WORKING_FILE_TITLE 2", wait_3.c_str(),
         L"WIPER_VALUE_WAITED_TEXT 0", false, false},
        {state_wiping, false, 3, 12, 50, 0, L"WIPER_WORKING_FILE_TITLE 2", wait_3.c_str(),
         L"WIPER_VALUE_WAITED_TEXT 12", false, false},
        // Paused: the bar says so; the wait still stands.
        {state_wiping, true, 3, 12, 50, 0, L"WIPER_WORKING_FILE_TITLE 2", wait_3.c_str(), L"WIPER_PAUSED_TEXT",
         false, false},
        // Over: the speed is learnt anew from the first rate of the write that follows.
        {state_wiping, false, 0, 0, 0, 0, L"WIPER_WORKING_FILE_TITLE 2", L"", L"%p%", false, false},
        {state_wiping, false, 0, 0, 0, 7, L"WIPER_WORKING_FILE_TITLE 2", L"", L"%p%", true, true},
        // At the end, one item, one second each; no limit told.
        {state_removing, false, 1, 1, 1, -1, L"WIPER_FINALIZING_TOP_LAB",
         L"WIPER_VALUE_WAIT_LAB_ONE 1 WIPER_VALUE_WAIT_LIMIT_LAB_ONE 1", L"WIPER_VALUE_WAITED_TEXT_ONE 1", false,
         false},
        {state_removing, false, 40, 2, 0, -1, L"WIPER_FINALIZING_TOP_LAB", L"WIPER_VALUE_WAIT_LAB 40",
         L"WIPER_VALUE_WAITED_TEXT 2", false, false},
        // Stopping still waits: why stopping takes so long.
        {state_aborting, false, 40, 9, 50, -1, L"WIPER_ABORTING_TOP_LAB",
         L"WIPER_VALUE_WAIT_LAB 40 WIPER_VALUE_WAIT_LIMIT_LAB 50", L"WIPER_VALUE_WAITED_TEXT 9", false, false},
        // A count left in an ended job's last snapshot is no wait.
        {state_done, false, 40, 9, 50, -1, L"WIPER_SUCCESS_TOP_LAB", L"WIPER_SUCCESS_DETAIL_LAB", L"%p%", false,
         false},
    };
    // One view serves all the polls because speed_known and the wait carry from one poll to the
    // next; moving a row changes what the later rows must expect.
    job_view v;
    int poll = 0;
    for (const row& r : polls) {
        SCOPED_TRACE(testing::Message() << "poll " << poll++);
        job_status s = status_of(job_files);
        s.path_count = 2;
        s.ready = true;
        // With 1000 bytes to write and 500 written, rate 5 leaves 100 seconds. So where a row
        // expects no time left, the cause is the wait and not the figures.
        s.work_bytes = 1000;
        s.done_bytes = 500;
        s.rate = r.rate;
        s.values_waiting = r.waiting;
        s.value_wait_seconds = r.seconds;
        s.value_wait_limit = r.limit;
        // The location "/a/b" plays no part in what is checked; the title comes from path_count 2.
        update_job_view(v, s, r.state, r.paused, L"/a/b");
        EXPECT_EQ(v.title, r.title);
        EXPECT_EQ(v.detail, r.detail);
        // The view's own format and the one in its controls are checked against the same expected
        // text, so the two must agree on every poll.
        EXPECT_EQ(job_progress_format(v), r.format);
        EXPECT_EQ(job_view_controls(v).progress_format, r.format);
        // job_time_left reads the status the view stored. In poll 1 the rate given is still 5, yet
        // no time left stands while values wait.
        EXPECT_EQ(job_time_left(v.status) >= 0, r.time_left);
        EXPECT_EQ(v.speed_known, r.speed_known);
        // The expected value: values wait only while the count is above zero and the state is not
        // state_done, as the last row shows.
        EXPECT_EQ(v.waits_for_values(), r.state != state_done && r.waiting > 0);
    }
}

// "and more" only for more than one chosen path, however many items a chosen folder holds.
TEST_F(JobView, LocationAndStateChange) {
    job_view v;
    job_status s = status_of(job_files);
    s.path_count = 1;
    s.item_count = 40;
    // The first call returns true, when the view's state and job type both change from their
    // defaults; later calls that change only the path count or the location return false.
    EXPECT_TRUE(update_job_view(v, s, state_waiting, false, L"/a/b"));
    EXPECT_EQ(v.location, L"/a/b");
    s.path_count = 2;
    // Two paths bring in the "and more" words ahead of the path. The item_count of 40 set above
    // did not do so with one path.
    EXPECT_FALSE(update_job_view(v, s, state_waiting, false, L"/a/b"));
    EXPECT_EQ(v.location, L"WIPER_LOC_MULTI_ITEM_LAB /a/b");
    // An empty title gives an empty location, with no "and more" words around it even though
    // path_count is still 2.
    EXPECT_FALSE(update_job_view(v, s, state_waiting, false, L""));
    EXPECT_EQ(v.location, L"");
    // Other job types show the title as it is, whatever their path count.
    s.job_type = job_volumes;
    // The state and the type change here, and the call returns true again; a volumes job shows its
    // title unchanged.
    EXPECT_TRUE(update_job_view(v, s, state_wiping, false, L"/mnt/data/"));
    EXPECT_EQ(v.location, L"/mnt/data/");
}

// The view's predicates and the controls derived from it, for each state with and without pause
// and dialog mode.
TEST_F(JobView, PredicatesAndControlsByState) {
    struct row {
        int32_t state;
        bool paused, dialog, busy, busy_waiting, inactive, ended;
        const wchar_t *abort_close, *reset_pause, *format;
        bool reset_enabled, choices, wipe;
    };
    // busy(false) holds for analysing, wiping, removing and aborting, and busy(true) adds waiting.
    // inactive means idle or ended, and ended means done, failed or aborted. Choices are open only
    // in idle and waiting, and the wipe button only in waiting. The failed row also sets dialog
    // mode, and there the second button keeps the pause text and is disabled.
    const row rows[] = {
        {state_idle, false, false, false, false, true, false, L"WIPER_CLOSE_BTN", L"WIPER_RESET_BTN", L"%p%", false, true,
         false},
        {state_analysing, false, false, true, true, false, false, L"WIPER_ABORT_BTN", L"WIPER_PAUSE_BTN",
         L"WIPER_ANALYZING_TEXT", true, false, false},
        {state_waiting, false, false, false, true, false, false, L"WIPER_ABORT_BTN", L"WIPER_PAUSE_BTN", L"%p%", false,
         true, true},
        {state_wiping, false, false, true, true, false, false, L"WIPER_ABORT_BTN", L"WIPER_PAUSE_BTN", L"%p%", true,
         false, false},
        {state_wiping, true, false, true, true, false, false, L"WIPER_ABORT_BTN", L"WIPER_RESUME_BTN",
         L"WIPER_PAUSED_TEXT", true, false, false},
        {state_removing, false, false, true, true, false, false, L"WIPER_ABORT_BTN", L"WIPER_PAUSE_BTN", L"%p%", true,
         false, false},
        {state_aborting, false, true, true, true, false, false, L"WIPER_ABORT_BTN", L"WIPER_PAUSE_BTN", L"%p%", true,
         false, false},
        {state_done, false, false, false, false, true, true, L"WIPER_CLOSE_BTN", L"WIPER_RESET_BTN", L"%p%", true, false,
         false},
        {state_failed, false, true, false, false, true, true, L"WIPER_CLOSE_BTN", L"WIPER_PAUSE_BTN", L"%p%", false,
         false, false},
        {state_aborted, false, false, false, false, true, true, L"WIPER_CLOSE_BTN", L"WIPER_RESET_BTN", L"%p%", true,
         false, false},
    };
    // The fields are set directly, without update_job_view, so each row's results follow only from
    // state, paused and dialog_mode.
    for (const row& r : rows) {
        job_view v;
        v.state = r.state;
        v.paused = r.paused;
        v.dialog_mode = r.dialog;
        SCOPED_TRACE(testing::Message() << "state " << r.state << " paused " << r.paused);
        EXPECT_EQ(v.busy(false), r.busy);
        EXPECT_EQ(v.busy(true), r.busy_waiting);
        EXPECT_EQ(v.inactive(), r.inactive);
        EXPECT_EQ(v.ended(), r.ended);
        // Every inactive state labels the first button Close and every other state Abort. The
        // progress format is the analysing text while analysing, the paused text when paused, and
        // "%p%" in every other row.
        const job_controls c = job_view_controls(v);
        EXPECT_EQ(c.abort_close_text, r.abort_close);
        EXPECT_EQ(c.reset_pause_text, r.reset_pause);
        EXPECT_EQ(c.progress_format, r.format);
        EXPECT_EQ(c.reset_pause_enabled, r.reset_enabled);
        EXPECT_EQ(c.choices_enabled, r.choices);
        EXPECT_EQ(c.wipe_enabled, r.wipe);
        // Animation runs exactly when busy(false) holds, in every row.
        EXPECT_EQ(c.animate, r.busy);
    }
}

// The text ahead of the location follows the job type; free space shares the volume prefix.
TEST_F(JobView, LocationPrefixByTypeAndRights) {
    const std::map<int32_t, std::wstring> prefixes = {
        {job_files, L"WIPER_PREFIX_LOCATION"}, {job_volumes, L"WIPER_PREFIX_VOLUME"},
        {job_devices, L"WIPER_PREFIX_DEVICE"}, {job_free_space, L"WIPER_PREFIX_VOLUME"},
        {job_recycler, L"WIPER_PREFIX_TRASH"}};
    for (const auto& [type, prefix] : prefixes) {
        job_view v;
        v.job_type = type;
        EXPECT_EQ(job_view_controls(v).location_prefix, prefix) << type;
    }
    // With no job type the prefix is the tagline, unless the view is marked elevated, when it
    // becomes the admin text.
    job_view none;
    EXPECT_EQ(job_view_controls(none).location_prefix, L"WIPER_TAGLINE_LAB");
    none.elevated = true;
    EXPECT_EQ(job_view_controls(none).location_prefix, L"WIPER_ADMIN_UPPER");
}

// The bar value in percent, from the done and work bytes, the state and the job type.
TEST(JobFigures, ProgressValue) {
    struct row {
        int64_t work, done;
        int32_t state, type;
        int value;
    };
    // While a job is still working the bar never reaches 100: all done or more than done shows 99.
    // At 950 of 1000 a free-space job shows 95, while files and recycler jobs show 94. done_bytes
    // below zero clamps to 0, and INT64_MAX work at half done gives 50 without overflow. Done and
    // partly done show 100 even with no bytes or only 400 of 1000; failed and aborted show the
    // share actually done.
    const row rows[] = {
        {1000, 950, state_wiping, job_files, 94},      {1000, 1000, state_removing, job_files, 99},
        {1000, 1000, state_wiping, job_volumes, 99},   {1000, 1000, state_done, job_files, 100},
        {1000, 1200, state_wiping, job_free_space, 99}, {1000, 1000, state_aborting, job_devices, 99},
        {1000, 900, state_wiping, job_files, 90},      {1000, 950, state_wiping, job_recycler, 94},
        {1000, 950, state_wiping, job_free_space, 95}, {0, 0, state_wiping, job_files, 0},
        {1000, 1500, state_done, job_volumes, 100},    {INT64_MAX, INT64_MAX / 2, state_wiping, job_devices, 50},
        {1000, -5, state_wiping, job_devices, 0},
        // A job of empty folders only has no bytes: its bar ends full where the job ends well.
        {0, 0, state_done, job_files, 100},            {0, 0, state_partly_done, job_recycler, 100},
        {1000, 400, state_partly_done, job_files, 100}, {0, 0, state_failed, job_files, 0},
        {1000, 400, state_aborted, job_files, 40},
    };
    // Each row uses a fresh status with only the two byte figures set; the state and type are
    // passed separately.
    for (const row& r : rows) {
        job_status s;
        s.work_bytes = r.work;
        s.done_bytes = r.done;
        EXPECT_EQ(job_progress_value(s, r.state, r.type), r.value) << r.work << " " << r.done << " " << r.state;
    }
}

TEST(JobFigures, TimeLeftAndSpeed) {
    // The builder gets words for two unit slots only, the two this case needs.
    vandel::eta_builder words;
    words.set_unit_word(4, L"hour");
    words.set_unit_word(7, L"minutes");
    // 3900 seconds is 3600 plus 300, so one hour and five minutes. Text appears only in
    // state_wiping and only for a positive count: 0 and -1 give empty text, as do removing and
    // waiting.
    EXPECT_EQ(job_time_left_text(words, state_wiping, 3900), L"1 hour, 5 minutes");
    EXPECT_EQ(job_time_left_text(words, state_wiping, 0), L"");
    EXPECT_EQ(job_time_left_text(words, state_wiping, -1), L"");
    EXPECT_EQ(job_time_left_text(words, state_removing, 3900), L"");
    EXPECT_EQ(job_time_left_text(words, state_waiting, 3900), L"");
    // The second argument says whether the speed is known: -1 gives nothing, and 0 gives nothing
    // while unknown. 1536 bytes per second is 1536 / 1024 = 1.5 KB.
    EXPECT_EQ(job_speed_text(-1, true), L"");
    EXPECT_EQ(job_speed_text(0, false), L"");
    EXPECT_EQ(job_speed_text(0, true), L"0 bytes / sec");  // a known speed that fell: a stall
    EXPECT_EQ(job_speed_text(1536, true), L"1.5 KB / sec");
}

// The seconds left at the rate shown, rounded up: bytes still to write never read as no time.
TEST(JobFigures, TimeLeftFromTheRate) {
    // Rows of rate, work bytes, done bytes and the expected seconds.
    struct row {
        int32_t rate;
        int64_t work, done, seconds;
    };
    // 50 bytes left at 100/s rounds up to 1 and 101 bytes to 2. Nothing left, or more than all
    // done, gives -1, as does a rate of 0 or below. Done -5 counts as 0, so 1000 / 100 = 10. A
    // rate of 1 with INT64_MAX left gives INT64_MAX, and one byte at INT32_MAX/s gives 1, with no
    // overflow.
    const row rows[] = {
        {100, 1000, 950, 1},  {100, 1000, 900, 1},          {100, 1000, 899, 2},  {100, 1000, 0, 10},
        {100, 1000, 1000, -1}, {100, 1000, 1200, -1},       {0, 1000, 0, -1},     {-1, 1000, 0, -1},
        {100, 1000, -5, 10},  {1, INT64_MAX, 0, INT64_MAX}, {INT32_MAX, INT64_MAX, INT64_MAX - 1, 1},
    };
    for (const row& r : rows) {
        job_status s;
        s.rate = r.rate;
        s.work_bytes = r.work;
        s.done_bytes = r.done;
        EXPECT_EQ(job_time_left(s), r.seconds) << r.rate << " " << r.work << " " << r.done;
    }
}

// The speed is known from the first rate above 0 of a wipe until it stops or pauses: a rate of 0
// before it is the first second's, one after it a stall.
TEST(JobFigures, SpeedIsKnownFromTheFirstRate) {
    // One poll per step: the state, the pause flag, the rate reported and whether the speed must
    // then count as known.
    struct row {
        int32_t state;
        bool paused;
        int32_t rate;
        bool known;
    };
    // Traced: waiting is unknown, and the first wiping second at rate 0 stays unknown. Rate 5
    // makes it known, and a later 0 keeps it known as a stall. Pausing clears it, and after the
    // pause a 0 stays unknown until 7 arrives. Removing clears it again, and a new wipe starts
    // over at 0.
    const row steps[] = {
        {state_waiting, false, -1, false}, {state_wiping, false, 0, false}, {state_wiping, false, 5, true},
        {state_wiping, false, 0, true},    {state_wiping, true, 0, false},  {state_wiping, false, 0, false},
        {state_wiping, false, 7, true},    {state_removing, false, -1, false}, {state_wiping, false, 0, false},
    };
    // One view across the steps, since speed_known carries from one update to the next.
    job_view v;
    int step = 0;
    for (const row& r : steps) {
        job_status s = status_of(job_files);
        s.rate = r.rate;
        update_job_view(v, s, r.state, r.paused, L"");
        EXPECT_EQ(v.speed_known, r.known) << "step " << step++;
    }
}

// Every unit counts one: the shortened texts are exact, on both path styles.
TEST(JobFigures, PathsKeepTheirNameWhole) {
    // Width is the count of UTF-16 units, so each expected shortening can be checked by counting
    // characters.
    const text_width units = [](const std::wstring& text) { return static_cast<int>(text.size()); };
    const std::wstring name = L"Quarterly-payroll-summary-final-v3.xlsx";  // 39 units
    // "/home/u/Documents/Finance/" is 26 units, so the whole path is 65.
    const std::wstring posix = L"/home/u/Documents/Finance/" + name;
    const std::wstring windows = L"C:\\Users\\ann\\Finance\\" + name;
    using vandel::path_style;
    struct row {
        std::wstring path;
        path_style style;
        int room;
        std::wstring shown;
    };
    // Folders drop from the one nearest the name outward, with one ellipsis in their place.
    // Dropping Finance gives 20 + 39 = 59, so 59 to 64 fit; dropping Documents gives 10 + 39 = 49,
    // and 48 gives "/home/…/" at 47. Then "/…/" makes 42 and "…/" 41, and from 40 down to 39 only
    // the name shows. On Windows "C:\Users\ann\Finance\" is 21 units, and a UNC path keeps its
    // server and share together.
    const row rows[] = {
        {posix, path_style::posix, 65, posix},
        {posix, path_style::posix, 64, L"/home/u/Documents/\u2026/" + name},
        {posix, path_style::posix, 59, L"/home/u/Documents/\u2026/" + name},
        {posix, path_style::posix, 58, L"/home/u/\u2026/" + name},
        {posix, path_style::posix, 48, L"/home/\u2026/" + name},
        {posix, path_style::posix, 46, L"/\u2026/" + name},
        {posix, path_style::posix, 41, L"\u2026/" + name},
        {posix, path_style::posix, 40, name},
        {posix, path_style::posix, 39, name},
        // Only when the name alone doesn't fit is it cut, in its middle, keeping its extension.
        {posix, path_style::posix, 15, L"Quarter\u2026v3.xlsx"},
        {posix, path_style::posix, 6, L"\u2026.xlsx"},
        {posix, path_style::posix, 1, L"\u2026"},
        {windows, path_style::windows, 60, windows},
        {windows, path_style::windows, 59, L"C:\\Users\\ann\\\u2026\\" + name},
        {windows, path_style::windows, 53, L"C:\\Users\\\u2026\\" + name},
        {windows, path_style::windows, 49, L"C:\\\u2026\\" + name},
        {windows, path_style::windows, 43, L"\u2026\\" + name},
        {L"\\\\server\\share\\Reports\\2023\\q4.txt", path_style::windows, 25, L"\\\\server\\share\\\u2026\\q4.txt"},
        // A folder keeps its ending separator; on POSIX a backslash belongs to the name.
        {L"/media/ann/BACKUP/Archive/2019/", path_style::posix, 17, L"/media/\u2026/2019/"},
        {L"/home/u/notes\\2023\\plan.txt", path_style::posix, 24, L"/\u2026/notes\\2023\\plan.txt"},
        {L"statement-for-2023.pdf", path_style::posix, 12, L"state\u202623.pdf"},
    };
    // Each row is checked for its exact text and, below, for its width.
    for (const row& r : rows) {
        const std::wstring shown = fit_path_text(r.path, r.room, units, r.style);
        EXPECT_EQ(shown, r.shown) << vandel::to_utf8(r.path, '?') << " in " << r.room << ": "
                                  << vandel::to_utf8(shown, '?');
        // The width never exceeds the room given, or 1 when less room than that is given, which
        // room 1 needs for its lone ellipsis.
        EXPECT_LE(units(shown), std::max(r.room, 1));
    }
    // A character outside the BMP is two units: a cut never leaves half of one.
    const std::wstring smile = {0xD83D, 0xDE00};
    const std::wstring odd = L"/a/" + smile + smile + smile + L"x" + smile + smile + smile + L".txt";
    // Every room from 1 to the full 20 units: "/a/" 3, three pairs 6, "x" 1, three pairs 6 and
    // ".txt" 4.
    for (int room = 1; room <= units(odd); ++room) {
        const std::wstring shown = fit_path_text(odd, room, units, path_style::posix);
        EXPECT_LE(units(shown), std::max(room, 1));
        // A high surrogate must be followed by a low one, and a low one preceded by a high one;
        // either alone fails the row for that room.
        for (size_t i = 0; i < shown.size(); ++i) {
            const bool high = shown[i] >= 0xD800 && shown[i] <= 0xDBFF, low = shown[i] >= 0xDC00 && shown[i] <= 0xDFFF;
            EXPECT_FALSE(high && (i + 1 == shown.size() || shown[i + 1] < 0xDC00 || shown[i + 1] > 0xDFFF)) << room;
            EXPECT_FALSE(low && (i == 0 || shown[i - 1] < 0xD800 || shown[i - 1] > 0xDBFF)) << room;
        }
    }
}

// A list's words ("and more") stay whole beside its shortened path; other jobs' texts are the
// caller's to shorten.
TEST_F(JobView, LocationOfAListKeepsItsWords) {
    // The same one-unit-per-character width as above.
    const text_width units = [](const std::wstring& text) { return static_cast<int>(text.size()); };
    job_view v;
    job_status s = status_of(job_files);
    s.path_count = 2;
    const std::wstring path = L"/home/u/Documents/report.pdf";
    update_job_view(v, s, state_waiting, false, path);
    const std::wstring words = L"WIPER_LOC_MULTI_ITEM_LAB ";
    // The "and more" words with their space take 25 units and the path 28, so the whole location
    // is 53.
    ASSERT_EQ(v.location, words + path);
    // The path gets the room left after the words: at 45 it has 20, "/home/u/…/report.pdf"; at 38
    // it has 13, "/…/report.pdf"; at 37 it has 12, "…/report.pdf". The words never shorten.
    EXPECT_EQ(fit_location_text(v, 60, units, vandel::path_style::posix), words + path);
    EXPECT_EQ(fit_location_text(v, 45, units, vandel::path_style::posix), words + L"/home/u/\u2026/report.pdf");
    EXPECT_EQ(fit_location_text(v, 38, units, vandel::path_style::posix), words + L"/\u2026/report.pdf");
    EXPECT_EQ(fit_location_text(v, 37, units, vandel::path_style::posix), words + L"\u2026/report.pdf");
    s.job_type = job_volumes;
    update_job_view(v, s, state_waiting, false, L"Local Drive (/media/ann/BACKUP/)");
    // For a volumes job fit_location_text returns empty text at room 10, and the caller shortens
    // the location itself.
    EXPECT_EQ(fit_location_text(v, 10, units, vandel::path_style::posix), L"");
}

// The size text: bytes, the pass count when above one, and for a files job the folder and file
// counts with their singular or plural words.
TEST_F(JobView, TotalText) {
    job_status s;
    // A default status gives empty text.
    EXPECT_EQ(job_total_text(s, job_files), L"");
    s.total_bytes = 3 * 1024 * 1024 / 2;
    EXPECT_EQ(job_total_text(s, job_volumes), L"1.5 MB");
    s.pass_count = 3;
    EXPECT_EQ(job_total_text(s, job_devices), L"1.5 MB \u00D7 3");
    s.dir_count = 1;
    s.file_count = 4;
    // 1.5 MB times 3 passes, then the counts in parentheses: one folder takes the singular word
    // and four files the plural.
    EXPECT_EQ(job_total_text(s, job_files), L"1.5 MB \u00D7 3 (MISC_DIRECTORY_TEXT 1, MISC_FILES_TEXT 4)");
    s.dir_count = 0;
    s.file_count = 1;
    s.pass_count = 1;
    // A pass count of 1 adds no "× 1".
    EXPECT_EQ(job_total_text(s, job_files), L"1.5 MB (MISC_FILE_TEXT 1)");
    s.dir_count = 2;
    s.file_count = 0;
    EXPECT_EQ(job_total_text(s, job_files), L"1.5 MB (MISC_DIRECTORIES_TEXT 2)");
    // A recycler job shows no counts, though the status still holds two folders.
    EXPECT_EQ(job_total_text(s, job_recycler), L"1.5 MB");
    // Folders alone: nothing to overwrite, yet a size.
    s.total_bytes = 0;
    s.item_count = 2;
    // With no bytes but two items, the size reads "0 bytes" and the folder count of 2 set above
    // still shows.
    EXPECT_EQ(job_total_text(s, job_files), L"0 bytes (MISC_DIRECTORIES_TEXT 2)");
}

TEST_F(JobView, MainWindowCaptionAndTaskbar) {
    // A running wipe and removal show the percent given; each ended state shows its own word, and
    // partly done with the unconfirmed flag shows the unconfirmed word.
    EXPECT_EQ(job_state_caption(state_wiping, false, L"37%"), L"37%");
    EXPECT_EQ(job_state_caption(state_removing, false, L"99%"), L"99%");
    EXPECT_EQ(job_state_caption(state_done, false, L"100%"), L"MISC_DONE_TEXT");
    EXPECT_EQ(job_state_caption(state_partly_done, false, L"100%"), L"MISC_PARTLY_DONE_TEXT");
    EXPECT_EQ(job_state_caption(state_partly_done, true, L"100%"), L"MISC_UNCONFIRMED_TEXT");
    EXPECT_EQ(job_state_caption(state_failed, false, L"3%"), L"MISC_FAILED_TEXT");
    EXPECT_EQ(job_state_caption(state_aborted, false, L"3%"), L"MISC_ABORTED_TEXT");
    // Idle, analysing, waiting and aborting show no caption, whatever percent is given.
    for (int32_t state : {state_idle, state_analysing, state_waiting, state_aborting})
        EXPECT_EQ(job_state_caption(state, false, L"3%"), L"") << state;
    // Partly done and failed give -2, the second argument notwithstanding; a wiping job with it
    // true gives -1, and with it false the percent itself.
    EXPECT_EQ(job_taskbar_progress(state_partly_done, false, 80), -2);
    EXPECT_EQ(job_taskbar_progress(state_failed, true, 80), -2);
    EXPECT_EQ(job_taskbar_progress(state_wiping, true, 80), -1);
    EXPECT_EQ(job_taskbar_progress(state_wiping, false, 80), 80);
}

TEST(JobChoices, SpeedBands) {
    // 93 to 100 fall in band 100, 58 to 92 in 65, and 1 to 57 in 30; 0 and anything outside 0 to
    // 100 give 0.
    const std::pair<int, int> rows[] = {{100, 100}, {93, 100}, {92, 65}, {65, 65}, {58, 65}, {57, 30},
                                        {30, 30},   {1, 30},   {0, 0},   {101, 0}, {-5, 0}};
    for (const auto& [percent, band] : rows) EXPECT_EQ(speed_band(percent), band) << percent;
}

TEST(JobChoices, SchemeWords) {
    // With the flag false the word is the scheme number alone, whatever the setting holds.
    EXPECT_EQ(scheme_word_for(0, false, INT32_MIN), 0);
    // With the flag true the setting's high bits sit above the scheme number: INT32_MIN and 3 give
    // 0x80000003.
    EXPECT_EQ(scheme_word_for(3, true, INT32_MIN), 0x80000003);
    EXPECT_EQ(scheme_word_for(3, true, static_cast<int32_t>(0xC0000000u)), 0xC0000003);
    EXPECT_EQ(scheme_word_for(9, false, static_cast<int32_t>(0xC0000000u)), 9);
    // Stray low bits of the verification setting never change the scheme number.
    EXPECT_EQ(scheme_word_for(2, true, static_cast<int32_t>(0x4000000Fu)), 0x40000002);
    // Scheme 9 is accepted and 10 is not; a number out of range, or -1, gives -1.
    EXPECT_EQ(scheme_word_for(10, true, INT32_MIN), -1);
    EXPECT_EQ(scheme_word_for(-1, false, INT32_MIN), -1);
}

int32_t fake_probe(const std::wstring& path) { return path.empty() ? 9 : path[0] - L'0'; }

TEST(JobChoices, ProbeOfATargetList) {
    using namespace std::string_literals;
    // Paths are separated by NULs (the s suffix keeps them in the string). An empty list gives 2,
    // and the 0 result of the last row shows the empty entry between two NULs was never probed. A
    // 0 gives way to a later nonzero result, and an earlier nonzero result stands against a later
    // smaller one.
    const std::pair<std::wstring, int> rows[] = {
        {L""s, 2},           {L"0"s, 0},           {L"1"s, 1},           {L"0\0"s L"1"s, 1},
        {L"1\0"s L"0"s, 1},  {L"0\0"s L"2"s, 2},   {L"2\0"s L"1"s, 2},   {L"0\0\0"s L"0"s, 0},
    };
    // paths.size() marks the row, since the embedded NULs would cut printed text short.
    for (const auto& [paths, result] : rows) EXPECT_EQ(probe_path_list(paths, &fake_probe), result) << paths.size();
    // Paths are joined with one NUL between them and none at the end; an empty list gives empty
    // text.
    EXPECT_EQ(join_path_list({L"/a", L"/b c"}), L"/a\0/b c"s);
    EXPECT_EQ(join_path_list({}), L"");
}

// The settings to copy are given values unlike the defaults, so each check shows the value was
// copied.
TEST(JobChoices, JobOptionsFromSettings) {
    olvex::settings s;
    s.set_rename_count(5);
    s.set_abort_on_error(true);
    s.set_verbose_log(true);
    s.set_max_log_size(1234);
    // The scheme word, the bin flag and the speed come from the arguments, and the rest from the
    // settings.
    const job_options o = make_job_options(s, job_free_space, 0x80000003, true, 30);
    EXPECT_EQ(o.job_type, job_free_space);
    EXPECT_EQ(o.scheme, 0x80000003u);
    EXPECT_EQ(o.rename_count, 5);
    EXPECT_EQ(o.abort_on_error, 1);
    EXPECT_EQ(o.verbose, 1);
    EXPECT_EQ(o.log_limit, 1234);
    EXPECT_EQ(o.speed, 30);  // the speed shown is the speed used
    // The flag passed as true is kept here because the type is free space; leave_dirs,
    // modified_before and simulate stay 0.
    EXPECT_EQ(o.empty_recycler, 1);
    EXPECT_EQ(o.leave_dirs, 0);
    EXPECT_EQ(o.modified_before, 0);
    EXPECT_EQ(o.simulate, 0);
    // Only a free-space job empties the bins, whatever the flag says.
    for (int32_t type : {job_files, job_volumes, job_devices, job_recycler})
        EXPECT_EQ(make_job_options(s, type, 1, true, 100).empty_recycler, 0) << type;
}

// What the drive picker is asked for by each job type: which list, whether system entries can be
// picked, and whether the empty-bins choice shows.
TEST(JobChoices, PickerRequests) {
    const picker_request vol = picker_request_for(job_volumes), dev = picker_request_for(job_devices),
                         free = picker_request_for(job_free_space), bins = picker_request_for(job_recycler);
    EXPECT_EQ(vol.list_type, drive_list_volumes);
    EXPECT_FALSE(vol.system_selectable);
    EXPECT_FALSE(vol.empty_trash_option);
    EXPECT_EQ(dev.list_type, drive_list_devices);
    EXPECT_FALSE(dev.system_selectable);
    EXPECT_EQ(free.list_type, drive_list_volumes);
    EXPECT_TRUE(free.system_selectable);
    EXPECT_TRUE(free.empty_trash_option);
    EXPECT_EQ(bins.list_type, drive_list_bins);
    EXPECT_TRUE(bins.system_selectable);
    EXPECT_FALSE(bins.empty_trash_option);
    // No job type, a files job and an unknown type 6 all get no list.
    for (int32_t type : std::vector<int32_t>{job_none, job_files, 6}) EXPECT_EQ(picker_request_for(type).list_type, drive_list_none);
}

// What happens when a job enters a state: the sound, shutdown, holding the job lock, closing on
// its own and closing the log.
TEST(JobStateChange, Rules) {
    struct row {
        int32_t state, type;
        int mode;
        bool sounds, force, dialog, auto_close, log_visible;
        int sound;
        bool shutdown, hold, close, close_log;
    };
    // Sounds play only when system sounds are on, and an aborted job plays none. The lock holds in
    // waiting, wiping and aborting when a shutdown mode is set, but not when idle. Shutdown
    // follows a done job with a mode set, or failed and aborted jobs only with force. Closing on
    // its own needs a done files or recycler job, dialog mode, auto close and a hidden log. The
    // log closes in every ended state.
    const row rows[] = {
        // sounds
        {state_done, job_volumes, 0, true, false, false, false, false, sound_done, false, false, false, true},
        {state_partly_done, job_files, 0, true, false, false, false, false, sound_partly_done, false, false, false, true},
        {state_failed, job_files, 0, true, false, false, false, false, sound_failed, false, false, false, true},
        {state_aborted, job_files, 0, true, false, false, false, false, sound_none, false, false, false, true},
        {state_done, job_files, 0, false, false, false, false, false, sound_none, false, false, false, true},
        // the job lock while active, including the wait for the start
        {state_waiting, job_files, 1, true, true, true, true, false, sound_none, false, true, false, false},
        {state_wiping, job_devices, 2, false, false, false, false, false, sound_none, false, true, false, false},
        {state_aborting, job_devices, 2, false, true, false, false, false, sound_none, false, true, false, false},
        // shutdown: after a done job, or any end with FORCE_SHUTDOWN
        {state_done, job_files, 1, false, false, false, false, false, sound_none, true, false, false, true},
        {state_failed, job_files, 2, false, false, false, false, false, sound_none, false, false, false, true},
        {state_failed, job_files, 2, false, true, false, false, false, sound_none, true, false, false, true},
        {state_aborted, job_files, 2, false, true, false, false, false, sound_none, true, false, false, true},
        // automatic close: done files or recycle-bin job from Explorer, log window hidden
        {state_done, job_files, 0, false, false, true, true, false, sound_none, false, false, true, true},
        {state_done, job_recycler, 0, false, false, true, true, false, sound_none, false, false, true, true},
        {state_done, job_files, 0, false, false, true, true, true, sound_none, false, false, false, true},
        {state_done, job_volumes, 0, false, false, true, true, false, sound_none, false, false, false, true},
        {state_done, job_free_space, 0, false, false, true, true, false, sound_none, false, false, false, true},
        {state_partly_done, job_files, 0, false, false, true, true, false, sound_none, false, false, false, true},
        {state_done, job_files, 0, false, false, false, true, false, sound_none, false, false, false, true},
        {state_done, job_files, 0, false, false, true, false, false, sound_none, false, false, false, true},
        {state_idle, job_none, 2, true, true, false, false, false, sound_none, false, false, false, false},
    };
    // A fresh input per row, with every field the rules read set from the row.
    for (const row& r : rows) {
        state_change_input in;
        in.state = r.state;
        in.job_type = r.type;
        in.shutdown_mode = r.mode;
        in.sys_sounds = r.sounds;
        in.force_shutdown = r.force;
        in.dialog_mode = r.dialog;
        in.auto_close = r.auto_close;
        in.log_visible = r.log_visible;
        // Only the five results below are checked for each row.
        const state_change_actions a = state_change_rules(in);
        SCOPED_TRACE(testing::Message() << "state " << r.state << " type " << r.type << " mode " << r.mode);
        EXPECT_EQ(a.sound, r.sound);
        EXPECT_EQ(a.shutdown, r.shutdown);
        EXPECT_EQ(a.hold_lock, r.hold);
        EXPECT_EQ(a.auto_close, r.close);
        EXPECT_EQ(a.close_log, r.close_log);
    }
}

}  // namespace
