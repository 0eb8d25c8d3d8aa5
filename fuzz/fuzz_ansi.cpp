// The local screen's ANSI interpreter over arbitrary bytes in arbitrary pieces, with windows
// set between them: the cursor never leaves the window and no write goes outside the cells.
#include <cstdlib>

#include "fuzz_common.h"
#include "zorvane/screen/ansi_interpreter.h"
#include "zorvane/screen/screen_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace zorvane;
    static ScreenModel screen(25);
    screen = ScreenModel(25);
    std::uint8_t attribute = 0x07;
    AnsiInterpreter ansi;
    ansi.monochrome = size > 0 && (data[0] & 1);
    for (std::size_t at = 0; at < size;) {
        const std::uint8_t control = data[at++];
        if ((control & 0xC0) == 0xC0 && at + 4 <= size) {  // a window, as the status area sets
            screen.set_window(data[at] % 90, data[at + 1] % 30, data[at + 2] % 90,
                              data[at + 3] % 30);
            at += 4;
            continue;
        }
        const std::size_t length = std::min<std::size_t>(control & 0x3F, size - at);
        ansi.feed(screen, attribute,
                  std::string_view(reinterpret_cast<const char*>(data + at), length));
        at += length;
        if (screen.cursor_column() < screen.window_left() ||
            screen.cursor_column() > screen.window_right() ||
            screen.cursor_row() < screen.window_top() ||
            screen.cursor_row() > screen.window_bottom())
            std::abort();
    }
    return 0;
}
