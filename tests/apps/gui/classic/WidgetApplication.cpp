#include "apps/gui/GuiTestSupport.h"

namespace {

// The editor's widgets need the widget application, made before any layout fixture would make the
// plain GUI application that the layout model needs.
class WidgetApplication : public ::testing::Environment
{
public:
  void SetUp() override { ensureApplication(); }
};

[[maybe_unused]] ::testing::Environment *const widgetApplication =
    ::testing::AddGlobalTestEnvironment(new WidgetApplication);

} // namespace
