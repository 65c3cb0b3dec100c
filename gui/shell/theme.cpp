/*
 * Holds a fixed table of seven theme rows and answers item lookups from it, plus helpers that turn
 * "#RRGGBB" texts into numbers and derive new colours from them. theme_style_sheet reads the
 * static rows for every theme except theme 1, whose background and text come from two strings that
 * set_system_colors fills in under a mutex. The progress-bar item is built by substituting a row's
 * three bar colours into one shared style-sheet template. parse_color feeds pick_by_brightness,
 * shade_color and mix_color, which all return text again.
 */
#include "gui/shell/theme.h"

#include "vandel/numbers.h"
#include "vandel/strings.h"

#include <algorithm>
#include <mutex>

namespace olvex {

namespace {

// colors is indexed directly by the items theme_background through theme_selection (0..4), so its
// order must match that enum.
struct theme_row {
    const char* colors[5];
    const char* state_image;
    const char* banner_image;
    // Progress-bar placeholders; null: the platform's own progress bar.
    const char* bar_text;
    // bar_top and bar_bottom replace #TOPCOL and #BTMCOL; only bar_text is tested for null, so a
    // row sets all three bar colours or none.
    const char* bar_top;
    const char* bar_bottom;
};

const char* const light_state = ":/main/state_default_lbk.png";
const char* const dark_state = ":/main/state_default_dbk.png";
const char* const light_banner = ":/main/usb64_lbk.png";
const char* const dark_banner = ":/main/usb64_dbk.png";

// Theme 1's first two colours are the captured system ones (empty entries here).
const theme_row rows[theme_count] = {
    {{"#FFFFFF", "#4A4A4A", "#000000", "#004A7F", "#C9DEF5"}, light_state, light_banner, nullptr, nullptr, nullptr},
    {{"", "", "#000000", "#004A7F", "#C9DEF5"}, light_state, light_banner, nullptr, nullptr, nullptr},
    {{"#2A2A2A", "#CCCCCC", "#FFFFFF", "#EC5600", "#AEA79F"}, dark_state, dark_banner, "#2A2A2A", "#EC5600", "#8C3600"},
    {{"#FFBB3E", "#000000", "#FFFFFF", "#004A7F", "#AEA79F"}, dark_state, dark_banner, "#888888", "#4A4A4A", "#2A2A2A"},
    {{"#2C001E", "#AEA79F", "#FFFFFF", "#EC5600", "#AEA79F"}, dark_state, dark_banner, "#2C001E", "#AEA79F", "#333333"},
    {{"#BAC5C7", "#014753", "#FFFFFF", "#004A7F", "#014753"}, dark_state, dark_banner, "#888888", "#027E91", "#014753"},
    {{"#014051", "#FFFFFF", "#C0C0C0", "#DB562D", "#3C8DA0"}, dark_state, dark_banner, "#181818", "#0EA913", "#0EA913"},
};

// The three placeholders #TXTCOL, #TOPCOL and #BTMCOL are substituted per row by
// theme_style_sheet.
const char* const progress_template =
    "QProgressBar {color:#TXTCOL; border: 1px solid #707070; text-align: center; border-radius: 0; "
    "background: QLinearGradient( x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #FFF, stop: 0.4999 #EEE, stop: 0.5 #DDD, "
    "stop: 1 #EEE ); width: 15px; }QProgressBar::chunk { border-radius: 0; background: QLinearGradient( x1: 0, "
    "y1: 0, x2: 0, y2: 1, stop: 0 #TOPCOL, stop: 1 #BTMCOL ); }";

// Guards system_window and system_window_text, which set_system_colors writes and
// theme_style_sheet reads for theme 1.
std::mutex system_colors_mutex;
std::string system_window;
std::string system_window_text;

std::string replace(const std::string& text, const char* search, const std::string& by) {
    return vandel::replace_all(text, search, by, 0);
}

}  // namespace

std::string theme_style_sheet(int theme, int item) {
    // An out-of-range theme such as 9 or -1 reads as theme 1, so it gets the captured system
    // colours.
    if (theme < 0 || theme >= theme_count) theme = theme_default;
    const theme_row& row = rows[theme];
    switch (item) {
    case theme_background:
    case theme_text:
        if (theme == theme_default) {
            // The string is copied while the lock is held, so a concurrent set_system_colors never
            // hands back a half-written value.
            std::lock_guard<std::mutex> lock(system_colors_mutex);
            return item == theme_background ? system_window : system_window_text;
        }
        return row.colors[item];
    case theme_strong_text:
    case theme_link:
    case theme_selection:
        return row.colors[item];
    case theme_state_image:
        return row.state_image;
    case theme_banner_image:
        return row.banner_image;
    case theme_progress_style:
        // Themes 0 and 1 have no bar colours, and the empty text leaves the platform's own
        // progress bar.
        if (!row.bar_text) return {};
        return replace(replace(replace(progress_template, "#TXTCOL", row.bar_text), "#TOPCOL", row.bar_top),
                       "#BTMCOL", row.bar_bottom);
    default:
        return {};
    }
}

void set_system_colors(const std::string& window, const std::string& window_text) {
    std::lock_guard<std::mutex> lock(system_colors_mutex);
    system_window = window;
    system_window_text = window_text;
}

uint32_t parse_color(const std::string& text) {
    // Surrounding space and every '#' are removed before the base-16 parse: "#00FF7F" becomes
    // "00FF7F" and then 0x00FF7F.
    const std::string digits = replace(vandel::trim(text, true, true), "#", "");
    uint32_t value = 0;
    if (vandel::parse_uint32(digits, value, 16) <= 0) return 0;
    return value;
}

std::string pick_by_brightness(const std::string& color, const std::string& on_dark, const std::string& on_light) {
    if (color.empty()) return on_light;
    const uint32_t c = parse_color(color);
    const uint32_t sum = ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
    // Example: "#7F7F7F" sums to 3 * 127 = 381, just over 380, so it counts as light; "#7E7E7E"
    // sums to 378 and counts as dark.
    return sum <= 380 ? on_dark : on_light;
}

std::string shade_color(const std::string& color, int percent) {
    if (color.empty()) return {};
    percent = std::clamp(percent, 0, 100);
    const uint32_t c = parse_color(color);
    int channels[3] = {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                       static_cast<int>(c & 0xFF)};
    // Colours summing to 384 or more are darkened by flipping the sign of percent. Example:
    // "#C0C0C0" at 30 gives 192 + 192 * -30 / 100 = 135, so "#878787". "#404040" at 30 gives 64 +
    // 19 = 83, so "#535353".
    if (channels[0] + channels[1] + channels[2] >= 384) percent = -percent;
    uint64_t value = 0;
    for (int& ch : channels) {
        // The clamp keeps a brightened channel at 255 at most (200 at 50% would be 300), and value
        // packs the channels red first into 0xRRGGBB.
        ch = std::clamp(ch + ch * percent / 100, 0, 255);
        value = value * 256 + static_cast<uint64_t>(ch);
    }
    return "#" + vandel::int_to_text<std::string>(value, 2, 6);
}

std::string mix_color(const std::string& color, const std::string& toward, int percent) {
    if (color.empty() || toward.empty()) return {};
    percent = std::clamp(percent, 0, 100);
    const uint32_t from = parse_color(color), to = parse_color(toward);
    uint64_t value = 0;
    // The shifts 16, 8 and 0 visit red, green and blue, building 0xRRGGBB. Example: "#000000"
    // toward "#FFFFFF" at 50 gives 255 * 50 / 100 = 127 per channel, so "#7F7F7F".
    for (int shift = 16; shift >= 0; shift -= 8) {
        const int a = static_cast<int>((from >> shift) & 0xFF), b = static_cast<int>((to >> shift) & 0xFF);
        value = value * 256 + static_cast<uint64_t>(a + (b - a) * percent / 100);
    }
    return "#" + vandel::int_to_text<std::string>(value, 2, 6);
}

}  // namespace olvex
