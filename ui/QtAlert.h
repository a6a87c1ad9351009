// The alert port shown as a modal message box.
#pragma once

#include "platform/Alert.h"

namespace ui {

class QtAlert final : public platform::Alert {
public:
    int runModal(const platform::AlertRequest& request) override;
};

}  // namespace ui
