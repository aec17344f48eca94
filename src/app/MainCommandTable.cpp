/*
 * Holds the menu bar and toolbar as plain tables of command numbers and captions, and sorts
 * commands by what they need before they can run. The tables are built once, on first use, and
 * handed out by reference. The four tests depend on the number alone, so a menu entry and a
 * toolbar button with different numbers must each be listed.
 */
#include "app/MainCommandTable.h"

#include "app/CommandIds.h"

namespace glint {

// An entry of 0 with a null caption separates groups, so a reader has to test for it before using
// the text. In a caption, '&' marks the access key and the part after the tab shows the shortcut.
const MenuTable& menuTable()
{
    static const MenuTable t = {
        {"文件(&F)",
         {{cmd::FileNew, "新建(&N)\tCtrl+N"},
          {cmd::FileOpen, "打开(&O)...\tCtrl+O"},
          {cmd::FileSave, "保存(&S)\tCtrl+S"},
          {cmd::FileSaveAs, "另存为(&A)..."},
          {cmd::AppExit, "退出(&X)"}}},
        {"控制(&C)",
         {{cmd::PreviewProgram, "节目预览(&P)"},
          {cmd::StopPreview, "停止预览(&S)"},
          {0, nullptr},
          {cmd::Brightness, "亮度调节(&L)..."},
          {0, nullptr},
          {cmd::SendData, "发送数据(&D)"},
          {cmd::SetClock, "校准时间(&A)"},
          {0, nullptr},
          {cmd::ScreenOnMenu, "打开屏幕(&O)"},
          {cmd::ScreenOffMenu, "关闭屏幕(&C)"},
          {0, nullptr},
          {cmd::SendFonts, "发送字库(&F)"},
          {cmd::GroupSend, "群发数据(B)"}}},
        {"设置(&S)",
         {{cmd::ScreenSettings, "设置屏参(&S)"},
          {0, nullptr},
          {cmd::HardwareAddress, "硬件地址(&E)"},
          {0, nullptr},
          {cmd::OutdoorConfig, "室外配置(&E)"}}},
        {"帮助(&H)",
         {{cmd::Help, "帮助(&E)"},
          {cmd::UpgradeNotes, "软件升级说明"},
          {0, nullptr},
          {cmd::About, "关于(&A)..."},
          {cmd::SystemVersion, "系统版本"}}},
    };
    return t;
}

// The play button shares number 32775 with the menu's preview entry, but the stop button is 32777
// against the menu's 32776, so the two stops are distinct commands.
const std::vector<MenuEntry>& toolbarTable()
{
    static const std::vector<MenuEntry> t = {
        {cmd::FileNew, "新建"},
        {cmd::FileOpen, "打开"},
        {cmd::FileSave, "保存"},
        {0, nullptr},
        {cmd::PlayButton, "播放"},
        {cmd::StopButton, "停止"},
        {0, nullptr},
        {cmd::SendAll, "发送全部显示屏数据"},
        {cmd::ClockAll, "校准全部显示屏时间"},
        {cmd::OnAll, "打开全部显示屏"},
        {cmd::OffAll, "关闭全部显示屏"},
        {0, nullptr},
        {cmd::SendCurrent, "发送当前显示屏的数据"},
        {cmd::ClockCurrent, "校准当前显示屏时间"},
        {cmd::OnCurrent, "打开当前显示屏"},
        {cmd::OffCurrent, "关闭当前显示屏"},
        {0, nullptr},
        {cmd::Paint, "画图板"},
        {cmd::Calculator, "计算器"},
        {cmd::WordPad, "写字板"},
    };
    return t;
}

// The 16 commands here divide exactly into the 12 of needsCurrentScreen and the 4 of needsScreens.
// A new link command belongs in this list and in one of those two.
bool isLinkCommand(int c)
{
    switch (c) {
    case cmd::SendData: case cmd::SendCurrent: case cmd::SendAll: case cmd::GroupSend:
    case cmd::SetClock: case cmd::ClockCurrent: case cmd::ClockAll:
    case cmd::ScreenOnMenu: case cmd::OnCurrent: case cmd::OnAll:
    case cmd::ScreenOffMenu: case cmd::OffCurrent: case cmd::OffAll:
    case cmd::SendFonts: case cmd::SystemVersion: case cmd::Brightness:
        return true;
    default:
        return false;
    }
}

bool needsCurrentScreen(int c)
{
    switch (c) {
    case cmd::SendData: case cmd::SendCurrent: case cmd::GroupSend:
    case cmd::SetClock: case cmd::ClockCurrent: case cmd::ScreenOnMenu: case cmd::OnCurrent:
    case cmd::ScreenOffMenu: case cmd::OffCurrent: case cmd::SendFonts: case cmd::SystemVersion:
    case cmd::Brightness:
        return true;
    default:
        return false;
    }
}

bool needsScreens(int c) { return c == cmd::SendAll || c == cmd::ClockAll || c == cmd::OnAll || c == cmd::OffAll; }

// Sending fonts is not counted, although it is a link command.
bool isSendCommand(int c)
{
    return c == cmd::SendData || c == cmd::SendCurrent || c == cmd::SendAll || c == cmd::GroupSend;
}

} // namespace glint
