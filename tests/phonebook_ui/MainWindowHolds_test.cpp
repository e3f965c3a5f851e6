// The List window's long work (a category list, a re-sort) disables the main window and shows
// the progress window, which disables it too. Whatever the nesting and order, the main window
// stays disabled while any of them runs and comes back, for good, when the last one ends.
#include <gtest/gtest.h>

#include <QMainWindow>
#include <memory>
#include <vector>

#include "foundation/ui/MProgressDialog.h"
#include "foundation/ui/MWindowUtil.h"
#include "phonebook/ui/AListPane.h"

namespace {

TEST(ListPaneMainWindow, TheWorkAndItsProgressWindowsGiveTheMainWindowBackTogether) {
    enum Step { kHold, kGiveBack, kShowProgress, kCloseProgress };
    struct Case {
        const char* what;
        std::vector<std::pair<Step, bool>> steps;  // each step, and whether the main window is enabled after it
    };
    const Case cases[] = {
        {"a category list: the window held first, then the progress window",
         {{kHold, false}, {kShowProgress, false}, {kGiveBack, false}, {kCloseProgress, true}}},
        {"a re-sort with its own progress window inside a category list",
         {{kHold, false},
          {kShowProgress, false},
          {kCloseProgress, false},
          {kHold, false},
          {kShowProgress, false},
          {kGiveBack, false},
          {kCloseProgress, false},
          {kGiveBack, true}}},
        {"a re-sort inside a category list, both holding the window",
         {{kHold, false}, {kHold, false}, {kGiveBack, false}, {kGiveBack, true}}},
        {"the progress window first, closed before the work ends",
         {{kShowProgress, false}, {kHold, false}, {kCloseProgress, false}, {kGiveBack, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QMainWindow main;
        auto* list = new AListPane(&main);
        main.setCentralWidget(list);
        main.show();
        SetAppMainWindow(&main);
        std::vector<std::unique_ptr<MProgressDialog>> progress;
        int step = 0;
        for (const auto& [what, enabledAfter] : c.steps) {
            switch (what) {
                case kHold: list->EnableMainWindow(false); break;
                case kGiveBack: list->EnableMainWindow(true); break;
                case kShowProgress:
                    progress.push_back(std::make_unique<MProgressDialog>());
                    ASSERT_TRUE(progress.back()->Create(&main));
                    EXPECT_TRUE(progress.back()->isEnabled());
                    break;
                case kCloseProgress:
                    progress.back()->Destroy();
                    progress.pop_back();
                    break;
            }
            EXPECT_EQ(main.isEnabled(), enabledAfter) << "after step " << step;
            ++step;
        }
        SetAppMainWindow(nullptr);
    }
}

}  // namespace
