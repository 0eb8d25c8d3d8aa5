// The call's host records: the byte layouts of PCBOARD.SYS, the user file and the node status
// file, the PCBOARD.DAT values the door uses, and the record `host` that holds them for the
// call. Loading and saving them is lifecycle's (host_files.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zorvane/util/saved_text.h"
#include "zorvane/util/text.h"

namespace zorvane {

// A fixed-width field of a byte record.
struct Field {
    std::uint16_t offset;
    std::uint16_t width;
};

// A byte record with named fields; bytes nobody names round-trip untouched.
template <std::size_t N>
struct ByteRecord {
    std::uint8_t bytes[N] = {};

    std::string_view text(Field f) const {
        return std::string_view(reinterpret_cast<const char*>(bytes) + f.offset, f.width);
    }
    char ch(Field f) const { return static_cast<char>(bytes[f.offset]); }
    std::int16_t word(Field f) const {
        return static_cast<std::int16_t>(bytes[f.offset] | (bytes[f.offset + 1] << 8));
    }
    std::uint16_t uword(Field f) const { return static_cast<std::uint16_t>(word(f)); }
    std::uint8_t byte(Field f) const { return bytes[f.offset]; }
    void set_word(Field f, std::int16_t v) {
        bytes[f.offset] = static_cast<std::uint8_t>(v & 0xFF);
        bytes[f.offset + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
    void set_byte(Field f, std::uint8_t v) { bytes[f.offset] = v; }
    // Blank-fills the field, then copies the first characters of the text (set_fixed_field).
    void set_text(Field f, std::string_view s) {
        for (std::uint16_t i = 0; i < f.width; ++i)
            bytes[f.offset + i] = i < s.size() ? static_cast<std::uint8_t>(s[i]) : ' ';
    }
    const std::uint8_t* at(Field f) const { return bytes + f.offset; }
};

// PCBOARD.SYS fields.
namespace sys_field {
inline constexpr Field display_switch{0, 2}, printer_switch{2, 2}, page_bell{4, 2},
    alarm_switch{6, 2}, sysop_next{8, 1}, error_correction{9, 2}, graphics{11, 1},
    port_speed{13, 5}, connect_speed{18, 5}, user_number{23, 2}, first_name{25, 15},
    logon_minute{52, 2}, prior_minutes{54, 2}, logon_time{56, 5}, time_allowed{61, 2},
    download_limit{63, 2}, event_adjustment{76, 2}, credit{78, 2}, language{80, 4},
    full_name{84, 25}, minutes_left{109, 2}, node_number{111, 1};
}

// User record fields.
namespace user_field {
inline constexpr Field name{0, 25}, city{25, 24}, password{49, 12}, data_phone{61, 13},
    home_phone{74, 13}, last_date_on{87, 6}, last_time_on{93, 5}, expert{98, 1}, a_date{101, 6},
    security_level{107, 1}, times_on{108, 2}, page_length{110, 1}, uploads{111, 2},
    downloads{113, 2}, bytes_today{115, 8}, comment1{123, 30}, comment2{153, 30},
    minutes_today{183, 2}, expiry_date{185, 6}, expired_level{191, 1}, last_conference{192, 1},
    total_down{208, 8}, total_up{216, 8}, conference_shown{393, 1}, work_number{394, 1},
    extra_download_k{396, 2}, last_conference_word{398, 2};
}

// Fills a fixed field with blanks, then copies the first characters of the text into it.
template <std::size_t N>
void set_fixed_field(ByteRecord<N>& record, Field f, std::string_view text) {
    record.set_text(f, text);
}

using PcboardSys = ByteRecord<128>;
using UserRecord = ByteRecord<400>;

// A record of the node status file (PCBOARD.DAT line 41), one for each node.
using NodeRecord = ByteRecord<53>;
namespace node_field {
// The status letter (blank: no caller), the node number left-justified (a blank first character
// is an empty slot), the caller's name and city.
inline constexpr Field status{0, 2}, number{2, 2}, name{4, 25}, city{29, 24};
}  // namespace node_field

// The PCBOARD.DAT values the door uses, by line number.
struct BoardSetup {
    Text<255> version;                   // 1
    SavedText sysop_name;                // 2
    bool local_graphics = false;         // 5
    SavedText user_file;                 // 29
    SavedText caller_log;                // 30
    SavedText security_list;             // 33
    SavedText node_status_file;          // 41
    SavedText logoff_display;            // 47
    Text<254> serial_port;               // 52
    int port_number = 0;                 // from line 52
    SavedText off_hook_command;          // 56
    bool cts_ignored = false;            // 57
    bool off_hook_after = false;         // 61
    bool allow_all_chars = false;        // 71
    bool sysop_next_at_logoff = false;   // 78
    bool expiry_enforced = false;        // 81
    bool escape_option = false;          // 82
    std::int16_t keyboard_timeout = 0;   // 89
    bool multi_node = false;             // 90
    SavedText node_id;                   // 91
    std::int16_t node_chat_timing = 0;   // 93
    SavedText board_name;                // 94
    Text<4> archive_extension = ".ZIP";  // 96
    SavedText sysop_macros[10];          // 97..106
    Text<10> default_colour;             // 110
    Text<4> default_intensity;           // 111
    bool event_active = false;           // 112
    Text<7> event_time;                  // 113
    std::int16_t event_margin = 0;       // 114
    bool event_no_shortening = false;    // 116
    std::int16_t printer_number = 0;     // 119
};

struct HostState {
    PcboardSys pcboard_sys_image;
    UserRecord user_record;
    BoardSetup board_setup;
    // derived at load
    Text<8> baud_text;
    bool seven_bit = false;
    Text<20> first_name;
    Text<4> language;
    Text<30> full_name;
    std::int16_t security_level = 0;
    std::int16_t current_conference = 0;
    std::int16_t highest_conference = 0;
    // work names
    Text<50> scratch_name, scratch_path, result_file, mail_name, mail_path, text_name, text_path;
    PathText trace_file_name;
};
extern HostState host;

}  // namespace zorvane
