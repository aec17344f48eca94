#pragma once
#include "link/Commands.h"
#include "screens/ScreenConfig.h"
#include "transmit/GraphicTextImage.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace glint {

struct ScreenNode;

// What a graphic-text screen sends: its part mask and the parts it has (null when absent).
struct GraphicTextProgram {
    uint32_t partMask = 0;
    bool hasPartList = true;
    const AreaContent* area = nullptr;
    const LineTextPart* lineText = nullptr;
    const TimeTempPart* timeTemp = nullptr;
    // Renders the single-line text into its W × 16 segments just before they are sent;
    // when empty, lineText->pages are sent as they are.
    std::function<std::vector<QImage>()> renderLineText;
};

// What a screen's program holds for the send: its graphic-text entry's parts and mask
// (no part list: presence byte 0, nothing else). The single line is sent as last rendered
// unless the caller sets renderLineText.
GraphicTextProgram graphicTextProgramOf(const ScreenNode& node);

// A copy of a screen's parts that a worker thread can send while the window goes on
// editing the originals (the images are shared copy-on-write).
struct GraphicTextCopy {
    uint32_t partMask = 0;
    bool hasPartList = false;
    std::optional<AreaContent> area;
    std::optional<LineTextPart> lineText;
    std::optional<TimeTempPart> timeTemp;

    static GraphicTextCopy of(const ScreenNode& node);
    // Points into this copy: keep it alive while the program is sent.
    GraphicTextProgram program() const;
};

// The failing step of a graphic-text send: 1 connection (or an area image too large),
// 2 presence byte, 3 area pages, 4 time-temperature part, 5 single-line text.
enum class GraphicTextStep { None = 0, Connect = 1, Presence = 2, Area = 3, TimeTemp = 4, LineText = 5 };

struct GraphicTextSendResult {
    CommandResult result;      // screen, ok, status, mark, portFailure
    GraphicTextStep failedStep = GraphicTextStep::None;
    QString messageBox;        // "发送的内容过大" when the area image was refused
    qint64 bytesSent = 0;      // payload bytes of the four transfers
};

// The status text of each failure code (01..05), for screen number n (0-based).
QString graphicTextStatus(GraphicTextStep step, int screen);

// The five-step send of a KV1200-3 screen on the link: area pages (0x50), presence byte
// (0x59), port closed and reopened, time-temperature part (0x58), single-line text (0x57),
// two trailers. The first failing step ends it with its status and the error mark; the
// port is released at the end either way. The caller owns the busy flag.
GraphicTextSendResult sendGraphicTextScreen(ControllerLink& link, const ScreenTable& screens, int screen,
                                            const GraphicTextProgram& program,
                                            const std::function<void(int, ScreenMark)>& mark = {});

// Group send of a graphic-text screen: the program of the current screen to every screen of
// the table with the same model and size (of those in `only`, when it is given), in table
// order, 50 ms apart; targetDone runs after each. Screens of the model with another size
// would receive pages that do not fit them: they are passed over and named in passedOver
// ("%d号显示屏").
struct GraphicTextGroupResult {
    std::vector<GraphicTextSendResult> targets;
    std::vector<int> passedOver;
    bool ok() const;
    // The status to show last: the last target's, or the passed-over screens when all went.
    QString status() const;
};
GraphicTextGroupResult groupSendGraphicText(ControllerLink& link, const ScreenTable& screens, int screen,
                                            const GraphicTextProgram& program,
                                            const std::function<void(int, ScreenMark)>& mark = {},
                                            const std::function<void(int)>& targetDone = {},
                                            const std::optional<std::vector<int>>& only = std::nullopt);

} // namespace glint
