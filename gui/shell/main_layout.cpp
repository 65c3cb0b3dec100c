/*
 * Turns the appearance settings into plain layout decisions and style sheets for the main window,
 * and holds the small rules for its title, taskbar indicator and stored position.
 * read_main_settings copies the settings once into a main_settings value. layout_of,
 * toolbar_style_sheet and menubar_style_sheet then work only from that value, so they need no
 * window. The style sheets are templates whose #-prefixed markers replace_all fills with theme
 * colours.
 */
#include "gui/shell/main_layout.h"

#include "gui/shell/theme.h"
#include "services/settings.h"

namespace olvex {

namespace {

// Each search resumes just past the inserted text, so a replacement that contains its own marker
// is not scanned again. For example, replacing "#A" with "x#A" in "#A" gives "x#A" and stops.
void replace_all(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Picks one of two label colours by the brightness of color, for text drawn on that colour.
std::string black_or_white(const std::string& color) { return pick_by_brightness(color, "#FFFFFF", "#000000"); }

// The tool bar's background: the theme's, shaded when a shown tool bar asks for it.
std::string toolbar_background(const main_settings& s) {
    const std::string background = theme_style_sheet(s.theme, theme_background);
    // Shading applies only when the tool bar is both shown and set to shaded; otherwise the plain
    // theme background is returned.
    return s.show_toolbar && s.shaded_toolbar ? shade_color(background, 20) : background;
}

}  // namespace

// Each field is read from its own getter once. Later layout and style calls never touch the
// settings object, so a change shows only after the next read.
main_settings read_main_settings(settings& st) {
    main_settings s;
    s.show_menu = st.get_show_menu();
    s.show_toolbar = st.get_show_toolbar();
    s.show_files = st.get_show_files_btn();
    s.show_device = st.get_show_device_btn();
    s.show_volume = st.get_show_volume_btn();
    s.show_space = st.get_show_space_btn();
    s.show_trash = st.get_show_trash_btn();
    s.show_page = st.get_show_page_btn();
    s.show_tools = st.get_show_tools_btn();
    s.toolbar_size = st.get_toolbar_size();
    s.toolbar_text = st.get_toolbar_text();
    s.toolbar_place = st.get_toolbar_place();
    s.shaded_toolbar = st.get_shaded_toolbar();
    s.transparent_menu = st.get_transparent_menu();
    s.theme = st.get_theme_color();
    return s;
}

main_layout layout_of(const main_settings& s, bool page_file_offered) {
    main_layout l;
    // The menu bar goes only when the tool bar (with its tools button) stands in for it.
    const bool hide_menu = !s.show_menu && s.show_toolbar;
    l.menu_bar_visible = !hide_menu;
    l.toolbar_visible = s.show_toolbar;
    l.files_button = s.show_files;
    l.device_button = s.show_device;
    l.volume_button = s.show_volume;
    l.space_button = s.show_space;
    l.trash_button = s.show_trash;
    // The page-file menu entry depends only on whether the feature is offered, while its tool bar
    // button also needs the user's choice.
    l.page_button = s.show_page && page_file_offered;
    l.page_entry = page_file_offered;
    // While the menu bar is hidden the tools button is forced on, whatever show_tools says, so the
    // options stay reachable.
    l.tools_button = hide_menu || s.show_tools;
    // Setting 0 gives 24-pixel icons, 2 gives 48, and 1 or any other value gives 32.
    l.icon_size = s.toolbar_size == 0 ? 24 : s.toolbar_size == 2 ? 48 : 32;
    // Setting 1 and any unknown value become 3 (text under the icon); 0 and 2 pass through as
    // icon-only and text-beside.
    l.button_style = s.toolbar_text == 0 ? 0 : s.toolbar_text == 2 ? 2 : 3;
    // Any value other than top or right, out-of-range ones included, puts the bar on the left.
    l.place = s.toolbar_place == toolbar_top ? toolbar_top : s.toolbar_place == toolbar_right ? toolbar_right : toolbar_left;
    return l;
}

std::string toolbar_place_styles(int place, int width) {
    // A top bar gets horizontal padding. A side bar gets a minimum width equal to its current
    // width, so width 80 gives "min-width: 80px;".
    if (place == toolbar_top) return "padding-left: 5px; padding-right: 5px;";
    return "min-width: " + std::to_string(width) + "px;";
}

std::string toolbar_text_color(const main_settings& s) {
    return black_or_white(theme_style_sheet(s.theme, theme_background));
}

// The label colour is chosen against the theme's plain background, not the shaded one. The hover,
// border and press colours are mixes of the bar's background toward that label colour, each with
// its own weight.
std::string toolbar_style_sheet(const main_settings& s, const std::string& styles) {
    std::string sheet =
        "QToolBar { border-style: outset; background-color: #BKGCOL; } QToolButton{ padding-bottom: 4px; "
        "color:#TXTCOL; #STYLES }";
    const std::string text = toolbar_text_color(s);
    const std::string background = toolbar_background(s);
    // The style's own hover and press panels take the system's light button colour, under the
    // theme's light label.
    if (!background.empty())
        sheet +=
            " QToolButton:enabled:hover { background-color: #HOVBKG; border: 1px solid #HOVBRD; border-radius: 2px; }"
            " QToolButton:enabled:pressed, QToolButton:checked { background-color: #PRSBKG; }";
    // The overflow button is narrower than the buttons' padding: hovered or pressed, its chevron
    // would get only what the padding leaves of it, which is nothing.
    sheet += " QToolButton#qt_toolbar_ext_button { padding: 0px; }";
    // Markers are filled after the optional hover block is appended, so its markers are filled
    // too; without that block, those replace_all calls find nothing.
    replace_all(sheet, "#TXTCOL", text);
    replace_all(sheet, "#BKGCOL", background);
    replace_all(sheet, "#STYLES", styles);
    replace_all(sheet, "#HOVBKG", mix_color(background, text, 15));
    replace_all(sheet, "#HOVBRD", mix_color(background, text, 40));
    replace_all(sheet, "#PRSBKG", mix_color(background, text, 25));
    return sheet;
}

std::string menubar_style_sheet(const main_settings& s, const std::string& window, const std::string& window_text) {
    // layout_of is asked with the page file offered because only menu_bar_visible is read, and
    // that does not depend on it.
    if (!s.transparent_menu || !layout_of(s, true).menu_bar_visible) return {};
    std::string sheet =
        "QMenuBar { background-color: #WINBK; color: #WINTX; }QMenuBar::item { spacing: 3px; padding:2px 5px; "
        "background: transparent; border-radius: 0px; }QMenuBar::item:selected { background: #SELBK; color: "
        "#SELTX; }QMenuBar::item:pressed { background: #PRSBK; color: #PRSTX; }";
    const std::string background = theme_style_sheet(s.theme, theme_background);
    const std::string selection = theme_style_sheet(s.theme, theme_selection);
    // With the tool bar at the top, the menu bar takes the tool bar's possibly shaded background,
    // so the two read as one strip; otherwise it takes the theme background.
    replace_all(sheet, "#WINBK", s.toolbar_place == toolbar_top ? toolbar_background(s) : background);
    replace_all(sheet, "#WINTX", black_or_white(background));
    replace_all(sheet, "#SELBK", selection);
    replace_all(sheet, "#SELTX", black_or_white(selection));
    // Pressed items use the window palette colours the caller passes in.
    replace_all(sheet, "#PRSBK", window);
    replace_all(sheet, "#PRSTX", window_text);
    return sheet;
}

std::wstring window_title(const std::wstring& base, const std::wstring& caption) {
    // For example, base "A" with caption "50%" gives "A (50%)", and an empty caption gives base
    // alone.
    return caption.empty() ? base : base + L" (" + caption + L")";
}

void apply_taskbar_value(taskbar_indicator& t, int value) {
    // Trace: 0 hides and keeps the last value; 40 shows 40 and clears any pause or stop; -1 then
    // pauses unless stopped; -2 stops and clears the pause. Negative values never overwrite value,
    // so the last percentage stays on show.
    t.visible = value != 0;
    if (value >= 0) t.value = value;
    if (!t.visible) return;
    if (value == -1) {
        t.paused = !t.stopped;  // a stopped indicator stays stopped
    } else if (value == -2) {
        t.stopped = true;
        t.paused = false;
    } else if (t.paused || t.stopped) {
        t.paused = false;
        t.stopped = false;
    }
}

bool stored_position(int32_t& x, int32_t& y) {
    // For example, (-1, -1) returns false and leaves both, while (-5, 100) becomes (0, 100) and
    // returns true. The window writes (-1, -1) back after using a position, and this reads that as
    // none stored.
    if (x < 0 && y < 0) return false;
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    return true;
}

}  // namespace olvex
