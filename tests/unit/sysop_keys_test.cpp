// The sysop's function keys and the status area, checked on the local screen's cells: the
// layouts of the four status modes, the key table, the lock-out and the input file's question.
#include "zorvane/sysop/sysop_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "unit/time_fixture.h"
#include "zorvane/console/key_input.h"
#include "zorvane/console/output.h"
#include "zorvane/lifecycle/host_files.h"
#include "zorvane/lifecycle/startup.h"
#include "zorvane/screen/local_screen.h"
#include "zorvane/util/mbf.h"
#include "zorvane/util/saved_text.h"

namespace {

using namespace zorvane;

constexpr std::uint8_t home = 0x47, pg_up = 0x49, pg_dn = 0x51, up = 0x48, down = 0x50;

std::string row_text(int row) {
    std::string out;
    for (int c = 1; c <= 80; ++c) out += static_cast<char>(local_screen.screen.cell(c, row).ch);
    return out.substr(0, out.find_last_not_of(' ') + 1);
}

// A row from pieces placed at their columns (1-based).
std::string columns(std::initializer_list<std::pair<int, std::string>> pieces) {
    std::string row;
    for (const auto& [column, text] : pieces) {
        row.resize(static_cast<std::size_t>(column - 1), ' ');
        row += text;
    }
    return row;
}

void set_real(Field f, double value) {
    std::uint8_t bytes[8];
    real_to_mbf_double(value, bytes);
    std::copy(bytes, bytes + 8, host.user_record.bytes + f.offset);
}

// MARY JONES of Riverside on a 2400 baud error-corrected line, at 14:05, logged on at 13:50.
class SysopKeys : public time_testing::RemoteCall {
protected:
    void SetUp() override {
        RemoteCall::SetUp();
        unsetenv("PCB");
        unsetenv("OVCRT");
        local_screen_init();
        PcboardSys& sys = host.pcboard_sys_image;
        std::fill(std::begin(sys.bytes), std::end(sys.bytes), static_cast<std::uint8_t>(' '));
        sys.set_text(sys_field::display_switch, "-1");
        sys.set_text(sys_field::printer_switch, " 0");
        sys.set_text(sys_field::page_bell, "-1");
        sys.set_text(sys_field::alarm_switch, "-1");
        sys.set_text(sys_field::error_correction, "-1");
        sys.set_text(sys_field::connect_speed, "2400 ");
        sys.set_text(sys_field::graphics, "Y");
        sys.set_text(sys_field::logon_time, "13:50");
        logon_at(14, 5, 60);
        for (Field f : {sys_field::credit, sys_field::event_adjustment, sys_field::prior_minutes})
            sys.set_word(f, 0);
        host.baud_text = "2400";
        host.full_name = "MARY JONES";
        host.security_level = 10;
        UserRecord& u = host.user_record;
        std::fill(std::begin(u.bytes), std::end(u.bytes), static_cast<std::uint8_t>(' '));
        u.set_text(user_field::city, "Riverside, US");
        u.set_text(user_field::last_date_on, "050301");
        u.set_word(user_field::times_on, 57);
        u.set_word(user_field::uploads, 3);
        u.set_word(user_field::downloads, 18);
        set_real(user_field::total_up, 51200);
        set_real(user_field::total_down, 733184);
        u.set_text(user_field::data_phone, "555-555-0142");
        u.set_text(user_field::home_phone, "555-555-0199");
        u.set_text(user_field::expiry_date, "991231");
        u.set_text(user_field::password, "SECRET");
        u.set_text(user_field::comment1, "Likes the lottery");
        u.set_text(user_field::comment2, "Calls in the evening");
        u.set_byte(user_field::security_level, 10);
        run.program_name = "Zorvane";
        output.graphics_mode = true;
    }

    std::int16_t credit() const { return host.pcboard_sys_image.word(sys_field::credit); }
    std::string flag() const {
        return std::string(host.pcboard_sys_image.text(sys_field::sysop_next));
    }
};

const std::string normal_first_row =
    columns({{1, " (2400E) MARY JONES - Riverside, US"}, {60, "Zorvane 13:50 14:05"}});
const std::string normal_second_row = columns(
    {{1, " (03-01-05)  #On=57  Sec0=10  Up=3/50k  Dn=18/716k  (BA)"}, {66, "0 (Home)=Help"}});

TEST_F(SysopKeys, NormalStatusRowsWithAndWithoutStatistics) {
    screen_write("text of the call");
    open_status_area();
    EXPECT_EQ(row_text(24), normal_first_row);
    EXPECT_EQ(row_text(25), normal_second_row);
    EXPECT_EQ(local_screen.screen.cell(2, 24).attr, 0x70);
    EXPECT_EQ(local_screen.screen.cell(73, 24).attr, 0xF0);  // the sysop flag blinks
    EXPECT_EQ(row_text(1), "text of the call");
    EXPECT_EQ(where_y(), 23);  // open_status_area leaves the cursor at the window's last row
    EXPECT_EQ(local_screen.screen.window_bottom(), 23);
    EXPECT_EQ(local_screen.attribute, 0x07);  // the attribute comes back after the drawing
    EXPECT_EQ(dev.line_out, "");              // the status area is the sysop's alone

    host.security_level = 0;  // no statistics; the switch and door letters show
    output.printer_on = output.trace_on = true;
    host.pcboard_sys_image.set_text(sys_field::printer_switch, "-1");
    show_status(status_normal);
    EXPECT_EQ(row_text(25), columns({{1, "  (PBA)PF"}, {66, "0 (Home)=Help"}}));
}

TEST_F(SysopKeys, MultiNodeBoardsShowTheNodeInNormalColours) {
    host.board_setup.multi_node = true;
    savestr(host.board_setup.node_id, "3");
    show_status(status_normal);
    EXPECT_TRUE(row_text(24).starts_with("3 (2400E) MARY JONES"));
    EXPECT_EQ(local_screen.screen.cell(1, 24).attr, 0x0F);
    EXPECT_EQ(local_screen.screen.cell(3, 24).attr, 0x70);
}

TEST_F(SysopKeys, HelpAndCallerDetails) {
    sysop_key(home);
    EXPECT_EQ(row_text(24),
              "  Alt-  N=Next  X=Exit  F=File-Out  I=File-In  P=Prt-On   \x18\x19=+/-5min  v3.3");
    EXPECT_EQ(row_text(25),
              "  F2=Lkout F3=Print F4=Page F5=DOS           F7=Alarm F8=Dump F9=Disp F10=Chat");
    sysop_key(pg_dn);
    EXPECT_EQ(row_text(24), "  555-555-0142  /  555-555-0199   E/D: 991231  P/W: ************");
    EXPECT_EQ(row_text(25), "  C1: Likes the lottery                C2: Calls in the evening");
    sysop_key(0x5E);  // Ctrl-F1, like every unlisted key, only brings the normal rows back
    EXPECT_EQ(row_text(24), normal_first_row);
    EXPECT_EQ(sysop.last_status_mode, status_normal);
}

TEST_F(SysopKeys, ConferenceRulerPagesSeventyAtATime) {
    host.highest_conference = 100;
    host.current_conference = 7;
    sysop_key(pg_up);
    EXPECT_EQ(row_text(24),
              "        M.........1.........2.........3.........4.........5.........6.........");
    EXPECT_EQ(row_text(25), " Areas: 0      7");
    sysop_key(pg_up);  // conferences 70 to 139: 100 carries its hundreds digit before it
    EXPECT_EQ(row_text(24), "        7.........8.........9........10");
    sysop_key(pg_up);  // past the highest: back to the first page
    EXPECT_EQ(sysop.area_page_start, 0);
}

// The ruler's marks stand above the areas' digits whatever the node text before them.
TEST_F(SysopKeys, ConferenceRulerLinesUpWithTheAreasRow) {
    host.highest_conference = 20;
    host.current_conference = 20;
    for (const char* node : {"", "3", "12"}) {
        SCOPED_TRACE(node);
        host.board_setup.multi_node = *node != 0;
        savestr(host.board_setup.node_id, node);
        sysop.last_status_mode = status_normal;
        sysop_key(pg_up);
        EXPECT_EQ(row_text(24).find('M'), row_text(25).find('0'));
        EXPECT_EQ(row_text(24).rfind('2'), row_text(25).rfind('0'));
    }
}

TEST_F(SysopKeys, TimeKeys) {
    struct Case {
        std::uint8_t key;
        int allowed;
        int change;
    } cases[] = {{up, 60, 5}, {down, 60, -5}, {down, 5, -5}, {down, 4, -1}};
    for (const Case& c : cases) {
        logon_at(14, 5, c.allowed);
        host.pcboard_sys_image.set_word(sys_field::credit, 0);
        sysop_key(c.key);
        EXPECT_EQ(credit(), c.change) << int(c.key) << " with " << c.allowed << " minutes";
        // the minutes the next prompt shows (@TIMELEFT@) have changed already
        EXPECT_EQ(host.pcboard_sys_image.word(sys_field::minutes_left), c.allowed + c.change);
    }
}

// The program's status fields: drawn at once on the normal rows, kept while another mode
// shows, and left out whole when they do not fit before the function letter.
TEST_F(SysopKeys, StatusFieldsAreDrawnWhenTheyChange) {
    open_status_area();
    set_status_field(0, "Net +5");
    EXPECT_EQ(row_text(25),
              columns({{1, " (03-01-05)  #On=57  Sec0=10  Up=3/50k  Dn=18/716k  (BA)"},
                       {59, "Net +5"},
                       {66, "0 (Home)=Help"}}));
    EXPECT_EQ(row_text(24), normal_first_row);

    set_status_field(0, "Net +125");  // two more than the room after the switches
    EXPECT_EQ(row_text(25), normal_second_row);

    host.security_level = 0;  // no statistics: room for both fields
    set_status_field(1, "Hi");
    EXPECT_EQ(row_text(25), columns({{1, "  (BA)"}, {54, "Net +125 Hi"}, {66, "0 (Home)=Help"}}));

    sysop_key(home);  // another mode keeps its rows; the field shows when the normal ones return
    set_status_field(0, "Net -3");
    EXPECT_TRUE(row_text(25).starts_with("  F2=Lkout")) << row_text(25);
    sysop_key(0x5E);
    EXPECT_EQ(row_text(25), columns({{1, "  (BA)"}, {56, "Net -3 Hi"}, {66, "0 (Home)=Help"}}));

    set_status_field(0, "");
    set_status_field(1, "a field longer than twelve");
    EXPECT_EQ(row_text(25), columns({{1, "  (BA)"}, {53, "a field long"}, {66, "0 (Home)=Help"}}));
    EXPECT_EQ(dev.line_out, "");  // the caller sees none of it
}

// A key typed while output streams acts at once and the status area comes back normal.
TEST_F(SysopKeys, UpArrowDuringOutputAddsFiveMinutesAtOnce) {
    sysop_key(home);
    dev.sysop_types(std::string("\0H", 2));
    put_raw("a long text");
    EXPECT_EQ(credit(), 5);
    EXPECT_EQ(row_text(24), normal_first_row);
    EXPECT_EQ(dev.line_out, "a long text");
}

TEST_F(SysopKeys, SwitchesAndFlags) {
    struct Case {
        std::uint8_t key;
        Field field;
        const char* before;
        const char* after;
    } cases[] = {
        {0x3D, sys_field::printer_switch, " 0", "-1"}, {0x3E, sys_field::page_bell, "-1", " 0"},
        {0x41, sys_field::alarm_switch, "-1", " 0"},   {0x2D, sys_field::sysop_next, "N", "X"},
        {0x2D, sys_field::sysop_next, "X", " "},       {0x31, sys_field::sysop_next, "X", "N"},
        {0x31, sys_field::sysop_next, "N", " "},
    };
    for (const Case& c : cases) {
        host.pcboard_sys_image.set_text(c.field, c.before);
        sysop_key(c.key);
        EXPECT_EQ(host.pcboard_sys_image.text(c.field), c.after) << int(c.key) << " " << c.before;
    }
    EXPECT_TRUE(row_text(25).starts_with(" (03-01-05)")) << row_text(25);
    EXPECT_NE(row_text(25).find("  (P)  "), std::string::npos) << row_text(25);
}

TEST_F(SysopKeys, PrinterEchoTurnsGraphicsOffForGood) {
    sysop_key(0x19);
    EXPECT_TRUE(output.printer_on);
    EXPECT_FALSE(output.graphics_mode);
    EXPECT_EQ(host.pcboard_sys_image.ch(sys_field::graphics), 'N');
    sysop_key(0x19);
    EXPECT_FALSE(output.printer_on);
    EXPECT_FALSE(output.graphics_mode);
    EXPECT_EQ(host.pcboard_sys_image.ch(sys_field::graphics), 'N');
}

TEST_F(SysopKeys, TraceFileKey) {
    host.trace_file_name = (dir / "TRACE").string();
    sysop_key(0x21);
    EXPECT_TRUE(output.trace_on);
    put_raw("traced");
    sysop_key(0x21);
    EXPECT_FALSE(output.trace_on);
    EXPECT_EQ(time_testing::read_file(dir / "TRACE"), "traced");
}

TEST_F(SysopKeys, MacrosAreTypedForTheCallersNextInput) {
    savestr(host.board_setup.sysop_macros[2], std::string(200, 'm'));
    output.local_type_ahead = "old";
    sysop_key(0x56);  // Shift-F3: the first 128 characters; the carriage return is cut off
    EXPECT_EQ(output.local_type_ahead.view(), std::string(128, 'm'));
    savestr(host.board_setup.sysop_macros[2], "G;Y twenty character");
    sysop_key(0x56);  // a short one keeps its carriage return: it acts as a typed line
    EXPECT_EQ(output.local_type_ahead.view(), "G;Y twenty character\r");
    savestr(host.board_setup.sysop_macros[9], "last");
    sysop_key(0x5D);  // Shift-F10
    EXPECT_EQ(output.local_type_ahead.view(), "last\r");
}

TEST_F(SysopKeys, DisplaySwitchOffClearsTheScreen) {
    screen_write("\x1b[5;10Hsomething shown");
    sysop_key(0x43);
    EXPECT_EQ(host.pcboard_sys_image.text(sys_field::display_switch), " 0");
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(row_text(r), "") << r;
    EXPECT_EQ(where_x(), 1);
    EXPECT_EQ(where_y(), 1);
    put_raw("not shown");
    EXPECT_EQ(row_text(1), "");
    sysop_key(0x43);  // back on: the next drawing shows the status area again
    EXPECT_EQ(row_text(24), normal_first_row);
}

TEST_F(SysopKeys, LockOutAndDisconnect) {
    output.local_login = true;  // a local call: nothing happens
    sysop_key(0x3C);
    EXPECT_EQ(host.user_record.byte(user_field::security_level), 10);
    EXPECT_FALSE(run.logoff_pending);
    EXPECT_EQ(log_text(), "");

    output.local_login = false;
    sysop_key(0x3C);
    EXPECT_EQ(host.user_record.byte(user_field::security_level), 0);
    EXPECT_TRUE(run.logoff_pending);
    EXPECT_NE(dev.line_out.find("Automatic Lock-Out completed!"), std::string::npos);

    run.logoff_pending = false;
    dev.line_out.clear();
    sysop_key(0x42);  // F8
    EXPECT_TRUE(run.logoff_pending);
    EXPECT_EQ(dev.line_out.find("Automatic Disconnect"), std::string::npos);  // logged only
    EXPECT_NE(log_text().find("Automatic Disconnect Completed!"), std::string::npos);
}

// The file name is asked and answered at the local console: the caller neither sees the
// question nor can answer it.
TEST_F(SysopKeys, InputFromFileIsAskedOnTheConsoleOnly) {
    const std::string file = (dir / "KEYS.TXT").string();
    std::ofstream(file) << "7\r";
    dev.caller_types(file + "\r");  // the caller tries to answer: it does not count
    dev.sysop_types("\r");
    sysop_key(0x17);
    EXPECT_EQ(keys.input_file.mode, TextMode::closed);
    EXPECT_EQ(dev.line_out, "");
    EXPECT_NE(dev.console_out.find("Input from what file: (Enter)=none? "), std::string::npos);
    dev.line_in.clear();

    dev.sysop_types("x\b" + file + "\r");  // typed at the console, with a rub-out
    sysop_key(0x17);
    ASSERT_EQ(keys.input_file.mode, TextMode::reading);
    EXPECT_EQ(dev.line_out, "");
    EXPECT_EQ(get_key(), '7');  // its characters come as local keys
    EXPECT_FALSE(keys.key_from_remote);
    sysop_key(0x17);  // again: the file is closed
    EXPECT_EQ(keys.input_file.mode, TextMode::closed);

    dev.sysop_types((dir / "MISSING").string() + "\r");  // a missing file: ignored
    sysop_key(0x17);
    EXPECT_EQ(keys.input_file.mode, TextMode::closed);
}

struct ResizeCase {
    const char* name;
    int lines_written;  // "line 1" .. "line N", then "Command? " with the cursor after it
    int rows;           // the terminal's new height
    int first_line_shown;
};

// A window of another size: the status rows move to its bottom, the text stays at the top
// left, and a smaller window keeps the cursor's line in view.
TEST_F(SysopKeys, TheScreenFollowsTheTerminalsHeight) {
    const ResizeCase cases[] = {{"larger", 30, 40, 9},
                                {"smaller, cursor near the top", 3, 20, 1},
                                {"smaller, cursor at the bottom", 30, 20, 14},
                                {"tiny", 30, 2, 31}};
    for (const ResizeCase& c : cases) {
        SCOPED_TRACE(c.name);
        local_screen_init();
        open_status_area();
        clear_window();  // the main window, from its top
        for (int i = 1; i <= c.lines_written; ++i)
            screen_write("line " + std::to_string(i) + "\r\n");
        screen_write("Command? ");
        const int cursor_line = std::min(c.lines_written + 1, 23);
        dev.console_rows = c.rows;
        ++dev.console_size_changes;
        local_key_pressed();
        const int rows = std::max(c.rows, 3);
        ASSERT_EQ(local_screen.screen.rows(), rows);
        EXPECT_EQ(local_screen.main_window_rows, rows - 2);
        EXPECT_EQ(row_text(rows - 1), normal_first_row);
        EXPECT_EQ(row_text(rows), normal_second_row);
        const int main_rows = rows - 2;
        const int line_row = std::min(cursor_line, main_rows);
        EXPECT_EQ(row_text(line_row), "Command?");
        EXPECT_EQ(where_y(), line_row);
        EXPECT_EQ(where_x(), 10);
        if (c.first_line_shown <= c.lines_written) {
            EXPECT_EQ(row_text(1), "line " + std::to_string(c.first_line_shown));
        }
        for (int r = cursor_line + 1; r <= main_rows; ++r) EXPECT_EQ(row_text(r), "") << r;
        screen_write("\r\nnext");  // the main window scrolls above the status rows
        EXPECT_EQ(row_text(rows - 1), normal_first_row);
        dev.console_rows = 25;
        ++dev.console_size_changes;
        local_key_pressed();
    }
}

TEST_F(SysopKeys, CloseStatusAreaBlanksItsRows) {
    open_status_area();
    close_status_area();
    EXPECT_EQ(row_text(24), "");
    EXPECT_EQ(row_text(25), "");
    EXPECT_EQ(where_y(), 23);
    EXPECT_EQ(local_screen.screen.window_bottom(), 25);
}

}  // namespace
