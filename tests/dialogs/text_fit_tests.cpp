// Every static text of the program's two templates fits its box, in the
// font the layer draws dialogs in. CMake runs these at the screen scales a
// desktop offers (QT_SCALE_FACTOR 1, 1.5 and 2), since the text is drawn in
// device pixels there.
#include "dialog.h"
#include "fake_readings.h"
#include "test_rows.h"
#include "user_testing.h"

#include <resource.h>

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using pelmar::dialogs::Dialog;
using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

const DIALOGTEMPLATE& dialogTemplate(const char* name) {
    for (INT i = 0; i < ResourceCount; ++i) {
        if (ResourceTable[i].type == RT_DIALOG && std::strcmp(ResourceTable[i].lpszName, name) == 0)
            return *static_cast<const DIALOGTEMPLATE*>(ResourceTable[i].lpData);
    }
    throw std::runtime_error(std::string("no dialog ") + name);
}

BOOL FAR PASCAL ignoreAll(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

struct FitRow {
    const char* name;
    const char* resource;
    int statics; // the template's static texts (not its icon)
};

class StaticTextFitTest : public testing::TestWithParam<FitRow> {
protected:
    void SetUp() override {
        pelmar::fake::install();
        pelmar::testing::resetUser();
    }
    void TearDown() override {
        pelmar::testing::resetUser();
        pelmar::installReadings(nullptr);
    }
};

// The width the label needs to show its text whole (the mnemonic's '&'
// not drawn) against the width its template gives it; the height too, so
// no text is cut at the bottom.
TEST_P(StaticTextFitTest, EveryTextFitsItsBox) {
    auto dialog = Dialog::create(dialogTemplate(GetParam().resource), NULL, ignoreAll);
    ASSERT_NE(dialog, nullptr);
    int statics = 0;
    for (const QLabel* label : dialog->window()->findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            continue; // the icon
        ++statics;
        const QSize needed = label->sizeHint();
        EXPECT_LE(needed.width(), label->width())
            << '"' << label->text().toStdString() << "\" is cut at its box's right edge ("
            << needed.width() << " px in " << label->width() << ")";
        EXPECT_LE(needed.height(), label->height())
            << '"' << label->text().toStdString() << "\" is cut at its box's bottom ("
            << needed.height() << " px in " << label->height() << ")";
    }
    EXPECT_EQ(statics, GetParam().statics);
}

INSTANTIATE_TEST_SUITE_P(Templates, StaticTextFitTest,
                         testing::Values(FitRow{"setup", "SETUP", 8},
                                         FitRow{"about", "ABOUTBOX", 3}),
                         RowName());

} // namespace
