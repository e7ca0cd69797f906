// The module definition: what the platform accepts, and window classes
// limited to the procedures the module exports.
#include "user_fixture.h"

#include "module.h"
#include "test_rows.h"
#include "user_module.h"

#include <vector>

namespace {

using pelmar::testing::PrintTo;
using pelmar::testing::RowName;

// Has the same body as privateProc, so a different answer from RegisterClass can come only from
// the export table.
LRESULT FAR PASCAL exportedProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hWnd, message, wParam, lParam);
}

LRESULT FAR PASCAL privateProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hWnd, message, wParam, lParam);
}

BOOL FAR PASCAL dialogProc(HWND, UINT, WPARAM, LPARAM) {
    return FALSE;
}

// The casts bring procedures with different return types to the one type the table holds.
const MODULEEXPORT goodExports[] = {
    {"EXPORTEDPROC", 1, (EXPORTPROC)exportedProc},
    {"DIALOGPROC", 2, (EXPORTPROC)dialogProc},
};

// Returned by value, so a test can spoil its copy without touching the next one. The 2 must match
// the number of rows in goodExports.
MODULEDEFINITION goodDefinition() {
    return {"TESTMOD", 0x0300, TRUE, 1024, 5120, goodExports, 2};
}

struct DefinitionRow {
    const char* name;
    void (*spoil)(MODULEDEFINITION&);
    bool accepted;
};

// Two rows, like goodExports, so a test can swap the table in and leave cExports at 2.
const MODULEEXPORT repeatedOrdinal[] = {
    {"ONE", 1, (EXPORTPROC)exportedProc},
    {"TWO", 1, (EXPORTPROC)dialogProc},
};
const MODULEEXPORT zeroOrdinal[] = {{"ONE", 0, (EXPORTPROC)exportedProc}};
const MODULEEXPORT noProcedure[] = {{"ONE", 1, nullptr}};
// Ordinals and procedures differ here, which leaves the name as the one thing repeated.
const MODULEEXPORT repeatedName[] = {
    {"ONE", 1, (EXPORTPROC)exportedProc},
    {"ONE", 2, (EXPORTPROC)dialogProc},
};

class ModuleDefinitionTest : public ::testing::TestWithParam<DefinitionRow> {};

// An empty optional means the definition is accepted. For a row that should be refused but is not,
// the failure message reads "no fault".
TEST_P(ModuleDefinitionTest, FaultsAreFound) {
    MODULEDEFINITION definition = goodDefinition();
    GetParam().spoil(definition);
    const auto fault = pelmar::moduleDefinitionFault(definition);
    EXPECT_EQ(!fault.has_value(), GetParam().accepted) << fault.value_or("no fault");
}

INSTANTIATE_TEST_SUITE_P(
    Definitions, ModuleDefinitionTest,
    ::testing::Values(
        DefinitionRow{"AsWritten", [](MODULEDEFINITION&) {}, true},
        DefinitionRow{"EightCharacterName", [](MODULEDEFINITION& d) { d.lpszName = "ABCDEFGH"; },
                      true},
        DefinitionRow{"NineCharacterName", [](MODULEDEFINITION& d) { d.lpszName = "ABCDEFGHI"; },
                      false},
        DefinitionRow{"EmptyName", [](MODULEDEFINITION& d) { d.lpszName = ""; }, false},
        DefinitionRow{"NoName", [](MODULEDEFINITION& d) { d.lpszName = nullptr; }, false},
        DefinitionRow{"BlankInName", [](MODULEDEFINITION& d) { d.lpszName = "TEST MOD"; }, false},
        DefinitionRow{"OlderWindows", [](MODULEDEFINITION& d) { d.wExpWinVer = 0x0200; }, true},
        DefinitionRow{"NewerWindows", [](MODULEDEFINITION& d) { d.wExpWinVer = 0x030A; }, false},
        DefinitionRow{"SingleData", [](MODULEDEFINITION& d) { d.fMultipleData = FALSE; }, false},
        DefinitionRow{"NoStack", [](MODULEDEFINITION& d) { d.wStackSize = 0; }, false},
        DefinitionRow{"NoExports", [](MODULEDEFINITION& d) { d.cExports = 0; }, false},
        DefinitionRow{"RepeatedOrdinal", [](MODULEDEFINITION& d) { d.lpExports = repeatedOrdinal; },
                      false},
        DefinitionRow{"ZeroOrdinal",
                      [](MODULEDEFINITION& d) {
                          // The table has one row while the good definition counts two, so the
                          // count must change with it or a reader would run past the array.
                          d.lpExports = zeroOrdinal;
                          d.cExports = 1;
                      },
                      false},
        DefinitionRow{"ExportWithoutProcedure",
                      [](MODULEDEFINITION& d) {
                          d.lpExports = noProcedure;
                          d.cExports = 1;
                      },
                      false},
        DefinitionRow{"RepeatedName", [](MODULEDEFINITION& d) { d.lpExports = repeatedName; },
                      false}),
    RowName());

class ModuleClassTest : public UserTest {
protected:
    void TearDown() override {
        // The loaded module is known by the address of this fixture's definition member, so it
        // must be unloaded before the fixture is destroyed.
        pelmar::unloadModule();
        UserTest::TearDown();
    }

    // Returns the class atom, or 0 when the registration is refused. The fields left at zero give
    // the class no brush, cursor or icon.
    ATOM registerWith(WNDPROC procedure, const char* name) {
        WNDCLASS wc{};
        wc.lpfnWndProc = procedure;
        wc.lpszClassName = name;
        return RegisterClass(&wc);
    }

    // A member and not a temporary, because loadedModule() hands back this very address while the
    // module is loaded.
    MODULEDEFINITION definition = goodDefinition();
};

TEST_F(ModuleClassTest, LoadedModuleAllowsOnlyExportedWindowProcedures) {
    ASSERT_FALSE(pelmar::loadModule(definition).has_value());
    EXPECT_EQ(pelmar::loadedModule(), &definition);
    EXPECT_NE(registerWith(exportedProc, "exportedWClass"), 0);
    EXPECT_EQ(registerWith(privateProc, "privateWClass"), 0);
}

// A refused load leaves no module behind, so the procedure check does not apply and even
// privateProc can be registered.
TEST_F(ModuleClassTest, FaultyModuleIsNotLoaded) {
    definition.fMultipleData = FALSE;
    EXPECT_TRUE(pelmar::loadModule(definition).has_value());
    EXPECT_EQ(pelmar::loadedModule(), nullptr);
    EXPECT_NE(registerWith(privateProc, "privateWClass"), 0) << "nothing to check against";
}

// Holds without loadModule: nothing in this test loads a module first.
TEST_F(ModuleClassTest, InstanceHandleIsTheSameForTheRun) {
    EXPECT_NE(pelmar::instanceHandle(), nullptr);
    EXPECT_EQ(pelmar::instanceHandle(), pelmar::instanceHandle());
}

} // namespace
