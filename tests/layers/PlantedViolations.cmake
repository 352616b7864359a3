# Shows that the layer check finds what it forbids (cmake -P, from the test
# Layers.RulesFindPlantedViolations): a small clean tree passes, and each copy of it with one
# planted include or link dependency fails with the rule's reason and the offending file or
# library. CHECK: the layer check script; WORK_DIR: where the trees are written.
set(clean_files
    "src/lib/net/Socket.cpp|#include \"runtime/Log.h\""
    "src/lib/runtime/Log.h|#include \"settings/LogLevel.h\""
    "src/lib/client/Client.cpp|#include \"protocol/Messages.h\""
    "src/lib/server/Server.cpp|#include \"net/Socket.h\""
    "src/apps/core/CoreMain.cpp|#include \"platform/macos/sys/AppKitFacts.h\""
    "src/apps/gui/shell/MainWindow.cpp|#include \"gui/macos/sys/AppKitApplication.h\""
    "src/apps/gui/main.cpp|#include \"gui/shell/GuiMain.h\""
    "src/apps/gui/workspace/WorkspaceHost.cpp|#include \"gui/audio/IWorkspaceAudio.h\""
    "src/apps/gui/audio/AudioController.cpp|#include \"gui/audio/sys/CoreAudio.h\""
    "src/apps/gui/audio/AudioController.cpp|#include \"driver/TolvaneAudioContract.h\""
    "src/apps/gui/audio/peers/AudioDiscovery.cpp|#include \"gui/base/PeerText.h\""
    "src/apps/gui/audio/peers/TlsChannel.cpp|#include \"../sys/CoreAudio.h\""
    "src/apps/gui/control/CoreProcess.cpp|#include \"gui/layout/ServerConfig.h\""
    "src/apps/gui/workspace/WebConfiguration.cpp|#include \"gui/control/CoreProcess.h\""
    "src/apps/gui/workspace/WebConfiguration.cpp|#include <gui/layout/ServerConfig.h>"
    "src/apps/gui/workspace/WebConfiguration.cpp|#include \"settings/LogLevel.h\""
    "src/apps/gui/layout/ServerConfig.cpp|#include \"gui/layout/Hotkey.h\""
    "src/apps/gui/layout/ServerConfig.cpp|#include \"Hotkey.h\""
    "src/apps/gui/classic/ServerConfigDialog.cpp|#include \"gui/layout/ServerConfig.h\""
    "src/apps/gui/classic/AboutDialog.cpp|#include \"ui_AboutDialog.h\""
    "src/apps/gui/classic/AboutDialog.cpp|#include <QDialog>"
    "src/apps/gui/layout/Computer.cpp|  Settings::setValue(Settings::Computer::Name.arg(m_name), m_name);"
    "src/apps/gui/control/ConnectionSettings.cpp|  Settings::setValue(Settings::Client::RemoteHost, text);"
    "src/apps/gui/control/ConnectionSettings.h|// The one reader and writer of \"core/coreMode\"."
    "src/apps/gui/shell/MainWindow.cpp|  if (m_connection.mode() == Settings::CoreMode::Server) {"
    "src/driver/TolvaneAudio.cpp|#include \"driver/sys/HostClock.h\""
    "src/driver/TolvaneAudio.cpp|#include \"sys/HostClock.h\""
    "src/driver/TimelineRing.cpp|#include <atomic>")
# The headers the trees' includes name: every tree holds them, so that each include resolves.
set(tree_headers
    src/lib/runtime/Log.h
    src/lib/settings/Settings.h
    src/lib/settings/LogLevel.h
    src/lib/protocol/Messages.h
    src/lib/net/Socket.h
    src/lib/server/Server.h
    src/lib/client/ServerProxy.h
    src/lib/platform/macos/sys/AppKitFacts.h
    src/lib/platform/macos/sys/SessionFacts.h
    src/apps/gui/shell/GuiMain.h
    src/apps/gui/shell/MainWindow.h
    src/apps/gui/macos/sys/AppKitApplication.h
    src/apps/gui/audio/IWorkspaceAudio.h
    src/apps/gui/audio/CoreAudioDevices.h
    src/apps/gui/audio/sys/CoreAudio.h
    src/apps/gui/base/PeerText.h
    src/apps/gui/control/CoreProcess.h
    src/apps/gui/control/ConnectionSettings.h
    src/apps/gui/layout/ServerConfig.h
    src/apps/gui/layout/Hotkey.h
    src/apps/gui/classic/ComputerSetupView.h
    src/apps/gui/dialogs/TlsUtility.h
    src/apps/gui/dialogs/FingerprintDialog.h
    src/driver/TolvaneAudioContract.h
    src/driver/sys/HostClock.h
    src/standin/SimulatedComputer.h
    src/standin/audio/HostClock.h)
set(clean_links
    "tolvane_client: tolvane_net tolvane_protocol"
    "tolvane_platform_macos: tolvane_computer tolvane_macos_system"
    "tolvane_gui_audio: tolvane_settings tolvane_net tolvane_gui_audio_system"
    "tolvane_gui_layout: tolvane_settings Qt6::Gui"
    "tolvane_gui_control: tolvane_gui_layout tolvane_gui_base Qt6::Network"
    "tolvane_gui_classic: tolvane_gui_layout tolvane_gui_dialogs Qt6::Widgets"
    "tolvane_guiapp: tolvane_gui_workspace tolvane_gui_macos_system")
# The include folders the build gives the product's code: one a line, as the build writes them.
set(tree_include_dirs src/lib src/apps src)

set(failures "")
set(case_number 0)

# check_tree(<extra file|line or ""> <extra link line or ""> <result var> <output var>): writes
# the clean tree with the extra line added and runs the check over it.
function(check_tree extra_file extra_link result_var output_var)
  math(EXPR number "${case_number} + 1")
  set(case_number ${number} PARENT_SCOPE)
  set(tree ${WORK_DIR}/tree${number})
  file(REMOVE_RECURSE ${tree})
  foreach(header IN LISTS tree_headers)
    file(WRITE ${tree}/${header} "#pragma once\n")
  endforeach()
  set(files ${clean_files})
  if(extra_file)
    list(APPEND files "${extra_file}")
  endif()
  foreach(entry IN LISTS files)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${entry}" ${start} -1 line)
    file(APPEND ${tree}/${path} "${line}\n")
  endforeach()
  set(links ${clean_links})
  if(extra_link)
    list(APPEND links "${extra_link}")
  endif()
  list(JOIN links "\n" text)
  file(WRITE ${tree}/link-lists.txt "${text}\n")
  list(TRANSFORM tree_include_dirs PREPEND ${tree}/ OUTPUT_VARIABLE include_dirs)
  list(JOIN include_dirs "\n" text)
  file(WRITE ${tree}/include-dirs.txt "${text}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DLINK_LISTS=${tree}/link-lists.txt
                          -DINCLUDE_DIRS=${tree}/include-dirs.txt -P ${CHECK}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps its messages: compare the report as one line.
  string(REGEX REPLACE "[ \t\n]+" " " output "${output}")
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

# planted(<what> <file|line or ""> <link line or ""> <expected texts...>): the check must fail on
# the clean tree with the addition, saying every expected text.
function(planted what extra_file extra_link)
  check_tree("${extra_file}" "${extra_link}" result output)
  set(case_number ${case_number} PARENT_SCOPE)
  if(result EQUAL 0)
    list(APPEND failures "not caught: ${what}")
  endif()
  foreach(expected IN LISTS ARGN)
    string(FIND "${output}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failures "${what}: the check's report lacks \"${expected}\":\n${output}")
    endif()
  endforeach()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check_tree("" "" result output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the clean tree fails the layer check:\n${output}")
endif()

# Include folders outside the tree resolve nothing: the check says so rather than passing.
set(tree_include_dirs elsewhere)
planted("no include folder within the tree" "" "" "no include folder")
set(tree_include_dirs src/lib src/apps src)

planted("the client includes the server" "src/lib/client/Client.cpp|#include \"server/Server.h\"" ""
        "Client.cpp" "client and server meet only on the wire")
planted("the server includes the client" "src/lib/server/Server.cpp|#include \"client/ServerProxy.h\"" ""
        "Server.cpp" "client and server meet only on the wire")
planted("the runtime includes the settings" "src/lib/runtime/Log.cpp|#include \"settings/Settings.h\"" ""
        "Log.cpp" "the runtime takes only the log levels from the settings")
planted("the settings include the runtime" "src/lib/settings/Settings.cpp|#include \"runtime/Log.h\"" ""
        "Settings.cpp" "the settings library stands on Qt alone")
planted("net includes the settings" "src/lib/net/Socket.cpp|#include \"settings/Settings.h\"" ""
        "Socket.cpp" "net takes its values from the application")
planted("a core library links the simulator" "" "tolvane_server: tolvane_net tolvane_standin"
        "links the simulator: tolvane_server")
planted("a GUI library links the simulator" "" "tolvane_gui_audio: tolvane_settings tolvane_standin_audiosystem"
        "links the simulator: tolvane_gui_audio")
planted("the GUI shell links the simulator" "" "tolvane_guiapp: tolvane_gui_workspace tolvane_standin"
        "links the simulator: tolvane_guiapp")
planted("audio links the widgets" "" "tolvane_gui_audio: tolvane_settings Qt6::Core Qt6::Widgets"
        "audio runs without windows or the web engine: tolvane_gui_audio")
planted("audio links the web engine" "" "tolvane_gui_audio: tolvane_settings Qt6::WebEngineWidgets"
        "audio runs without windows or the web engine: tolvane_gui_audio")
planted("the shell includes the core's platform layer"
        "src/apps/gui/shell/MainWindow.cpp|#include \"platform/macos/sys/SessionFacts.h\"" ""
        "MainWindow.cpp" "the GUI asks the platform through its own layer")
planted("a dialog includes the core's platform layer"
        "src/apps/gui/classic/AboutDialog.cpp|  #  include \"platform/macos/sys/AppKitFacts.h\"" ""
        "AboutDialog.cpp" "the GUI asks the platform through its own layer")
# Each folder of the GUI includes a file it may not use (given under src/), in every way an
# include can name it: through the include folder it lies in, relative to the including file, in
# angle brackets, through the including folder's own name, and from the source root.
foreach(case IN ITEMS
        "base/I18N.cpp|apps/gui/control/ConnectionSettings.h|the GUI's base/ stands alone"
        "layout/ServerConfig.cpp|apps/gui/control/ConnectionSettings.h|the GUI's layout/ stands alone"
        "dialogs/FingerprintDialog.cpp|apps/gui/control/ConnectionSettings.h|the GUI's dialogs/ uses only base"
        "classic/AboutDialog.cpp|apps/gui/control/ConnectionSettings.h|the GUI's classic/ uses only layout, dialogs, base"
        "control/CoreProcess.cpp|apps/gui/dialogs/TlsUtility.h|the GUI's control/ uses only layout, base"
        "audio/AudioController.cpp|apps/gui/control/ConnectionSettings.h|the GUI's audio/ uses only base"
        "audio/peers/TlsChannel.cpp|apps/gui/control/ConnectionSettings.h|the GUI's audio/ uses only base"
        "audio/sys/CoreAudio.h|apps/gui/dialogs/FingerprintDialog.h|the GUI's audio/ uses only base"
        "workspace/WorkspaceHost.cpp|apps/gui/classic/ComputerSetupView.h|the GUI's workspace/ uses only control, audio"
        "workspace/WorkspaceHost.cpp|apps/gui/shell/MainWindow.h|the GUI's workspace/ uses only control, audio"
        "workspace/WebConfiguration.cpp|lib/runtime/Log.h|the GUI's workspace/ takes from below the GUI only settings, net"
        "classic/SettingsDialog.cpp|lib/runtime/Log.h|the GUI's classic/ takes from below the GUI only settings"
        "shell/MainWindow.cpp|lib/runtime/Log.h|the GUI's shell/ takes from below the GUI only settings, net"
        "layout/ServerConfig.cpp|lib/net/Socket.h|the GUI's layout/ takes from below the GUI only settings"
        "control/CoreProcess.cpp|driver/TolvaneAudioContract.h|the GUI's control/ takes from below the GUI only settings, net")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 target)
  list(GET fields 2 reason)
  get_filename_component(name ${file} NAME)
  get_filename_component(file_folder src/apps/gui/${file} DIRECTORY)
  string(REGEX REPLACE "/.*" "" folder ${file})
  # The target through its include folder: src/apps for the GUI's files, src/lib for the core's
  # libraries, src for the driver.
  string(REGEX REPLACE "^(apps/|lib/)" "" by_include_folder ${target})
  file(RELATIVE_PATH relative /${file_folder} /src/${target})
  file(RELATIVE_PATH from_own_folder /src/apps/gui/${folder} /src/${target})
  foreach(written IN ITEMS "\"${by_include_folder}\"" "\"${relative}\"" "<${by_include_folder}>"
                           "\"gui/${folder}/${from_own_folder}\"" "\"${target}\"")
    planted("${file} includes ${written}" "src/apps/gui/${file}|#include ${written}" ""
            "${name}: #include ${written} names src/${target}" "${reason}")
  endforeach()
endforeach()
planted("a GUI source outside every folder" "src/apps/gui/Stray.cpp|#include <QString>" ""
        "Stray.cpp" "every source of the GUI belongs to a folder's library")
planted("the shell's own library reached from below" "" "tolvane_gui_workspace: tolvane_gui_control tolvane_guiapp"
        "tolvane_gui_workspace links tolvane_guiapp")
planted("the core's control links the page's host" "" "tolvane_gui_control: tolvane_gui_layout tolvane_gui_workspace"
        "tolvane_gui_control links tolvane_gui_workspace")
planted("the layout model links the widgets" "" "tolvane_gui_layout: tolvane_settings Qt6::Widgets"
        "without widgets or dialogs: tolvane_gui_layout")
planted("the core's control links a dialog" "" "tolvane_gui_control: tolvane_gui_layout tolvane_gui_dialogs"
        "without widgets or dialogs: tolvane_gui_control")
planted("the page's host links the widget editor" "" "tolvane_gui_workspace: tolvane_gui_control tolvane_gui_classic"
        "not the widget editor: tolvane_gui_workspace")
# Keys with one owner named outside it: "<file under src/apps/gui>|<line>|<the rule's reason>".
foreach(case IN ITEMS
        "classic/ComputerSettingsDialog.cpp|  Settings::setValue(Settings::Computer::WeakX11Focus.arg(name), on)|only the layout model writes a computer's record"
        "workspace/WebConfiguration.cpp|  const QString key = S::Computer::Aliases.arg(name)|only the layout model writes a computer's record"
        "workspace/WebConfiguration.cpp|  Settings::setValue(QStringLiteral(\"computer_\") + name + \"/aliases\", list)|only the layout model writes a computer's record"
        "classic/ServerConfigDialog.cpp|  Settings::removeUnknownComputers(groups)|only the layout model writes a computer's record"
        "workspace/WebConfiguration.cpp|  Settings::setValue(Settings::Client::RemoteHost, text)|only the connection settings read and write the connection keys"
        "classic/ClientConfigDialog.cpp|  Settings::setValue(Settings::Client::RecentRemoteHosts, QVariant())|only the connection settings read and write the connection keys"
        "shell/Messages.cpp|  const int mode = Settings::value(S::Core::CoreMode).toInt()|only the connection settings read and write the connection keys"
        "shell/StatusBar.cpp|  Settings::value(QStringLiteral(\"client/remoteHost\")).toString()|only the connection settings read and write the connection keys"
        "control/CoreProcess.cpp|  Settings::setValue(QStringLiteral(\"core/coreMode\"), 2)|only the connection settings read and write the connection keys")
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 line)
  list(GET fields 2 reason)
  get_filename_component(name ${file} NAME)
  planted("${file} names another's keys" "src/apps/gui/${file}|${line}" "" "${name}" "${reason}")
endforeach()
planted("the driver includes the GUI's audio"
        "src/driver/TolvaneAudio.cpp|#include \"gui/audio/CoreAudioDevices.h\"" ""
        "TolvaneAudio.cpp" "includes only its own folder")
planted("the driver includes a core library" "src/driver/TimelineRing.cpp|#include \"runtime/Log.h\"" ""
        "TimelineRing.cpp" "includes only its own folder")
planted("the driver reaches out by a relative path"
        "src/driver/sys/HostClock.h|#include \"../../apps/gui/audio/CoreAudioDevices.h\"" ""
        "HostClock.h" "includes only its own folder")
planted("the shell includes the simulator" "src/apps/gui/shell/MainWindow.cpp|#include \"standin/SimulatedComputer.h\"" ""
        "MainWindow.cpp" "product code never includes the simulator")
planted("the driver includes the simulator" "src/driver/TolvaneAudio.cpp|#include \"standin/audio/HostClock.h\"" ""
        "product code never includes the simulator")
planted("the server reaches the simulator by a relative path"
        "src/lib/server/Server.cpp|#include \"../../standin/SimulatedComputer.h\"" ""
        "Server.cpp" "product code never includes the simulator")

if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "the layer check misses planted violations:\n${text}")
endif()
message(STATUS "the layer check finds every planted violation")
