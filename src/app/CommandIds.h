#pragma once

namespace glint::cmd {

// Menu and toolbar command numbers; the command table reads like the menu it implements.
enum Command : int {
    FileNew = 57600,
    FileOpen = 57601,
    FileSave = 57603,
    FileSaveAs = 57604,
    AppExit = 57665,
    Help = 57670,

    PreviewProgram = 32775,
    StopPreview = 32776,
    PlayButton = 32775,
    StopButton = 32777,
    Brightness = 32806,
    SendData = 32912,
    SetClock = 32914,
    ScreenOnMenu = 32910,
    ScreenOffMenu = 32911,
    SendFonts = 32774,
    GroupSend = 32797,

    ScreenSettings = 32787,
    HardwareAddress = 32796,
    OutdoorConfig = 32807,

    UpgradeNotes = 32808,
    About = 32814,
    SystemVersion = 32805,

    SendAll = 32906,
    ClockAll = 32909,
    OnAll = 32920,
    OffAll = 32902,
    SendCurrent = 32908,
    ClockCurrent = 32904,
    OnCurrent = 32907,
    OffCurrent = 32905,
    Paint = 32794,
    Calculator = 32917,
    WordPad = 32795,

    // Send panel buttons.
    PanelSend = 1140,
    PanelClock = 1148,
};

} // namespace glint::cmd
