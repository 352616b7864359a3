// The simulated Mac's AppKit application of the GUI program.

#include "SimulatedApplication.h"
#include "SimulatorState.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <memory>
#include <set>

namespace brimlock::standin {

namespace {

struct Method
{
  gui::sys::TerminateImp implementation = nullptr;
};

struct ApplicationState
{
  bool hasDelegate = true;
  // The delegate class: its methods by selector. Methods live as long as the state.
  std::map<gui::sys::SelectorRef, std::unique_ptr<Method>> delegateMethods;
  int addedMethods = 0;
  bool active = false;
  bool hidden = false;
  long policy = gui::sys::kActivationPolicyRegular;
  std::vector<DeliveredNotification> notifications;
  std::vector<std::pair<std::string, std::function<void()>>> observers;
};

ApplicationState &state()
{
  static ApplicationState s;
  return s;
}

gui::sys::ClassRef delegateClassHandle()
{
  return &state().delegateMethods;
}

void record(const QJsonObject &entry)
{
  const QString path = qEnvironmentVariable("TOLVANE_STANDIN_RECORD");
  if (path.isEmpty()) {
    return;
  }
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
    file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
  }
}

} // namespace

SimulatedApplication::SimulatedApplication() = default;

SimulatedApplication &SimulatedApplication::instance()
{
  static SimulatedApplication application;
  return application;
}

void SimulatedApplication::reset()
{
  state() = ApplicationState{};
}

void SimulatedApplication::setDelegateTerminateMethod(gui::sys::TerminateImp implementation)
{
  const gui::sys::SelectorRef selector = gui::sys::registerSelector("applicationShouldTerminate:");
  if (implementation == nullptr) {
    state().delegateMethods.erase(selector);
    return;
  }
  state().delegateMethods[selector] = std::make_unique<Method>(Method{implementation});
}

void SimulatedApplication::removeDelegate()
{
  state().hasDelegate = false;
}

long SimulatedApplication::requestTerminate()
{
  const gui::sys::SelectorRef selector = gui::sys::registerSelector("applicationShouldTerminate:");
  const auto found = state().delegateMethods.find(selector);
  if (!state().hasDelegate || found == state().delegateMethods.end()) {
    return gui::sys::kTerminateNow;
  }
  static int applicationObject = 0;
  return found->second->implementation(&applicationObject, selector, &applicationObject);
}

void SimulatedApplication::postWorkspaceNotification(const std::string &name)
{
  // Observers may add observers: deliver to those present now.
  const auto observers = state().observers;
  for (const auto &[observed, block] : observers) {
    if (observed == name) {
      block();
    }
  }
}

bool SimulatedApplication::isActive() const
{
  return state().active;
}

bool SimulatedApplication::isHidden() const
{
  return state().hidden;
}

long SimulatedApplication::activationPolicy() const
{
  return state().policy;
}

std::vector<DeliveredNotification> SimulatedApplication::notifications() const
{
  return state().notifications;
}

int SimulatedApplication::addedMethods() const
{
  return state().addedMethods;
}

std::size_t SimulatedApplication::workspaceObservers() const
{
  return state().observers.size();
}

} // namespace brimlock::standin

namespace brimlock::gui::sys {

using standin::state;

SelectorRef registerSelector(const char *name)
{
  static std::set<std::string> selectors;
  return &*selectors.insert(name).first;
}

ClassRef applicationDelegateClass()
{
  return state().hasDelegate ? standin::delegateClassHandle() : nullptr;
}

MethodRef classGetInstanceMethod(ClassRef cls, SelectorRef selector)
{
  if (cls != standin::delegateClassHandle()) {
    return nullptr;
  }
  const auto found = state().delegateMethods.find(selector);
  return found == state().delegateMethods.end() ? nullptr : found->second.get();
}

TerminateImp methodGetImplementation(MethodRef method)
{
  return static_cast<standin::Method *>(method)->implementation;
}

TerminateImp methodSetImplementation(MethodRef method, TerminateImp implementation)
{
  auto *entry = static_cast<standin::Method *>(method);
  const TerminateImp previous = entry->implementation;
  entry->implementation = implementation;
  return previous;
}

bool classAddMethod(ClassRef cls, SelectorRef selector, TerminateImp implementation, const char *types)
{
  if (cls != standin::delegateClassHandle() || state().delegateMethods.count(selector) != 0 ||
      std::string(types) != "l@:@") {
    return false;
  }
  state().delegateMethods[selector] = std::make_unique<standin::Method>(standin::Method{implementation});
  ++state().addedMethods;
  return true;
}

std::string workspaceWillPowerOffNotification()
{
  return "NSWorkspaceWillPowerOffNotification";
}

void addWorkspaceObserver(const std::string &name, std::function<void()> block)
{
  state().observers.emplace_back(name, std::move(block));
}

void activateIgnoringOtherApps(bool)
{
  state().active = true;
  state().hidden = false;
  standin::record(QJsonObject{{"event", "activate"}});
}

bool setActivationPolicy(long policy)
{
  state().policy = policy;
  standin::record(QJsonObject{{"event", "activationPolicy"}, {"policy", static_cast<int>(policy)}});
  return true;
}

void hideApplication()
{
  state().hidden = true;
  state().active = false;
  standin::record(QJsonObject{{"event", "hide"}});
}

std::string hostProductType()
{
  return "macos";
}

bool axIsProcessTrusted()
{
  return standin::LockedState()->system.trusted;
}

bool axIsProcessTrustedWithOptions(bool prompt)
{
  if (prompt) {
    standin::record(QJsonObject{{"event", "accessibilityPrompt"}});
  }
  return standin::LockedState()->system.trusted;
}

void deliverUserNotification(const std::string &title, const std::string &informativeText)
{
  state().notifications.push_back({title, informativeText, "NSUserNotificationDefaultSound"});
  standin::record(QJsonObject{{"event", "notification"},
                              {"title", QString::fromStdString(title)},
                              {"body", QString::fromStdString(informativeText)}});
}

} // namespace brimlock::gui::sys
