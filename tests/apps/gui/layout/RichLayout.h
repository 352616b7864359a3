#pragma once

#include "gui/layout/ServerConfig.h"

#include "LayoutFixture.h"

// A layout using every stored field of computers, hotkeys and actions.
inline ServerConfig richLayout()
{
  Settings::setValue(Settings::Core::ComputerName, "studio");
  ServerConfig config = layout(5, 3, {{7, "studio"}, {8, "laptop"}, {2, "tablet-2.local"}});
  config.computers()[7].markAsServer();

  Computer &laptop = config.computers()[8];
  laptop.aliases() = QStringList({"notebook", "lap"});
  laptop.setModifier(Computer::Shift, Computer::Ctrl);
  laptop.setModifier(Computer::Ctrl, Computer::Meta);
  laptop.setModifier(Computer::Alt, Computer::None);
  laptop.setModifier(Computer::Meta, Computer::Super);
  laptop.setModifier(Computer::Super, Computer::AltGr);
  laptop.setModifier(Computer::AltGr, Computer::Shift);
  laptop.setSwitchCorner(Computer::TopLeft, true);
  laptop.setSwitchCorner(Computer::BottomRight, true);
  laptop.setSwitchCornerSize(12);
  for (int fix = 0; fix < Computer::NumFixes; ++fix) {
    laptop.setFix(fix, true);
  }

  Hotkey keyboard;
  keyboard.setKeySequence(storedKeys({Qt::ControlModifier, Qt::ShiftModifier | Qt::AltModifier, Qt::Key_F1}));
  for (int type = 0; type <= static_cast<int>(Action::Type::mousebutton); ++type) {
    Action action;
    action.setType(type);
    const bool mouse = type >= static_cast<int>(Action::Type::mouseDown);
    action.setKeySequence(mouse ? storedKeys({Qt::MetaModifier, Qt::MiddleButton})
                                : storedKeys({Qt::ControlModifier, Qt::Key_Delete}));
    action.setHaveComputers(type == 0);
    action.addComputer("laptop");
    action.addComputer("tablet-2.local");
    action.setSwitchComputerName("laptop");
    action.setSwitchDirection(type % 4);
    action.setLockCursorMode(type % 3);
    action.setActiveOnRelease(type % 2 == 1);
    action.setRestartServer(type == 7);
    keyboard.addAction(action);
  }
  config.hotkeys().append(keyboard);

  Hotkey mouse;
  mouse.setKeySequence(storedKeys({Qt::ShiftModifier, Qt::BackButton}));
  Action next;
  next.setType(static_cast<int>(Action::Type::switchToNextScreen));
  // Loading marks even an empty sequence valid.
  next.setKeySequence(storedKeys({}));
  mouse.addAction(next);
  config.hotkeys().append(mouse);

  Hotkey withoutActions;
  withoutActions.setKeySequence(storedKeys({Qt::Key_F5}));
  config.hotkeys().append(withoutActions);
  return config;
}
