/*
 * Offers the form's reports in a menu, shows the chosen one from pages held in memory, and prints
 * it on request. The preview runs the layout once, keeps the pages and then only moves through
 * them. P runs the layout again from the store, so paper is not held to the pages kept and can
 * differ from the screen if records were saved meanwhile. A store failure in either run ends that
 * run with a message. The screen is saved before each menu and restored after the preview, so
 * every round starts from the search form.
 */
#include "reportview.h"

#include <algorithm>
#include <string>
#include <vector>

#include <tesk/console/console.h>
#include <tesk/console/cursor.h>
#include <tesk/console/keycodes.h>
#include <tesk/console/state.h>
#include <tesk/forms/editor.h>
#include <tesk/forms/menu.h>
#include <tesk/pc/pc.h>
#include <tesk/ui/popup.h>

#include "reports.h"
#include "values.h"

namespace cardfile {

namespace {

// Title on row 0, report lines on rows 1 to 23, keys on row 24.
constexpr int toprow = 1, rows = 23, keyrow = 24;
// Pages the preview keeps; a longer report is still printed whole.
constexpr size_t keptpages = 2000;
const char keys[] =
    " PgDn PgUp page \xB3 \x18\x19 scroll \xB3 \x1B\x1A sideways \xB3 Home End \xB3 P print \xB3 Esc back ";

// Takes text already in the PC's code page, one byte a column. Padding to 80 wipes what a longer
// line left behind; anything beyond 80 is cut.
void row(int r, std::string text, int16_t attribute) {
    text.resize(80, ' ');
    tesk::console.attribute = attribute;
    tesk::showfield(text.c_str(), 0, int16_t(r), 80);
}

// The printer's status as the BIOS reports it.
uint8_t printerstatus() {
    tesk::Regs r;
    r.ah = 0x02;
    tesk::int86(0x17, r);
    return r.ah;
}

// The whole report to the PC's printer, laid out again (however long): each page's lines
// in the PC's code page, CR LF line ends, a form feed after each page.
void printreport(const Form& form, const Report& r, Store& store) {
    if (!r.letterproblem.empty()) {
        tesk::ui::message(topc(r.letterproblem));
        return;
    }
    if (!(printerstatus() & tesk::printerbits::selected)) {
        tesk::ui::message("No printer is selected: the PC has none (TESK_PRINTER names one).");
        return;
    }
    bool refused = false;
    int pages = 0;
    try {
        layout(form, r, store, std::time_t(tesk::caltime()), [&](const ReportPage& pg) {
            // The layout has no way to be stopped from here, so after a refusal the remaining
            // pages are still laid out but not sent.
            if (refused) return;
            std::string bytes;
            for (const std::string& l : pg.lines) bytes += topc(l) + "\r\n";
            bytes += '\f';
            // A short write counts as refused, and that page is not counted: a failure on the
            // fourth page reports 3.
            refused = tesk::doswrite(tesk::printerhandle, bytes.data(), bytes.size()) != long(bytes.size());
            pages += !refused;
        });
    } catch (const StoreError& e) {
        tesk::ui::message("Cannot print: " + topc(e.what()));
        return;
    }
    if (refused) tesk::ui::message("The printer stopped after " + std::to_string(pages) + " pages.");
    else tesk::ui::message("Printed: " + std::to_string(pages) + (pages == 1 ? " page." : " pages."));
}

// One report on the screen, page by page.
void preview(const Form& form, const Report& r, Store& store) {
    if (!r.letterproblem.empty()) {
        tesk::ui::message(topc(r.letterproblem));
        return;
    }
    // Filled before the first page is drawn, so paging never reads the store.
    std::vector<ReportPage> pages;
    int count = 0;
    try {
        layout(form, r, store, std::time_t(tesk::caltime()), [&](const ReportPage& pg) {
            // The report's full count, taken even from pages not kept: 2500 pages give "of 2500
            // (the first 2000 shown)".
            count = pg.pages;
            if (pages.size() < keptpages) pages.push_back(pg);
        });
    } catch (const StoreError& e) {
        tesk::ui::message("Cannot lay the report out: " + topc(e.what()));
        return;
    }
    // Keeps pages[page] and lastpage valid when the layout hands over no page.
    if (pages.empty()) pages.emplace_back();
    size_t page = 0;
    int top = 0, left = 0;
    const int width = reportwidth(r);
    for (;;) {
        const ReportPage& pg = pages[page];
        // Appended piece by piece: GCC 12 at -O3 warns falsely on a chain of + here.
        std::string title(1, ' ');
        title.append(topc(r.kind == Report::list ? r.title : r.name)).append(": page ");
        title.append(std::to_string(page + 1)).append(" of ").append(std::to_string(count));
        if (pages.size() < size_t(count))
            title.append(" (the first ").append(std::to_string(pages.size())).append(" shown)");
        row(0, title, tesk::console.palette[2]);
        for (int i = 0; i < rows; i++) {
            const size_t line = size_t(top + i);
            // Converted before the sideways cut, so left counts columns and cannot split a UTF-8
            // character. The size test below matters because substr throws when it starts past the
            // end.
            std::string text = line < pg.lines.size() ? topc(pg.lines[line]) : std::string();
            text = size_t(left) < text.size() ? text.substr(size_t(left)) : std::string();
            row(toprow + i, text, tesk::console.palette[0]);
        }
        row(keyrow, keys, tesk::console.palette[2]);
        tesk::conshape(0x20, 0x20);
        const int lastpage = int(pages.size()) - 1;
        const int lasttop = std::max(int(pg.lines.size()) - rows, 0);
        switch (tesk::readkey()) {
        case tesk::key::esc: return;
        case tesk::key::pgdn:
            // A new page starts at its top, since it may be shorter; left stays, keeping the same
            // columns in view.
            if (int(page) < lastpage) page++, top = 0;
            break;
        case tesk::key::pgup:
            if (page > 0) page--, top = 0;
            break;
        case tesk::key::home: page = 0, top = 0; break;
        case tesk::key::end: page = size_t(lastpage), top = 0; break;
        case tesk::key::down: top = std::min(top + 1, lasttop); break;
        case tesk::key::up: top = std::max(top - 1, 0); break;
        // A width of 132 stops at 52, so the steps are 0, 20, 40, 52.
        case tesk::key::right: left = std::min(left + 20, std::max(width - 80, 0)); break;
        case tesk::key::left: left = std::max(left - 20, 0); break;
        case 'p':
        case 'P': printreport(form, r, store); break;
        default: break;
        }
    }
}

}  // namespace

void reportsscreen(const Form& form, Store& store) {
    if (form.reports.empty()) {
        tesk::ui::message("The form has no reports.");
        return;
    }
    std::vector<std::string> items;
    for (const Report& r : form.reports)
        items.push_back(topc(r.name + (r.kind == Report::list     ? ": " + r.title
                                       : r.kind == Report::labels ? ": labels"
                                                                  : ": letters")));
    // Its index equals the number of reports, which the tests below take as going back.
    items.emplace_back("Back to the search");
    const tesk::KeyCode back[] = {tesk::key::esc};
    for (;;) {
        // The menu over the search form, as it was before the first report was shown.
        tesk::ScreenSave save;
        tesk::ScreenImage* image = tesk::savescreen(&save);
        tesk::menuexitkeys(back, 1);
        const int chosen = tesk::ui::menu(items, 20, 5);
        // Cleared before the preview, so that Esc is not left set for later menus.
        tesk::menuexitkeys(nullptr, 0);
        if (chosen >= 0 && size_t(chosen) < form.reports.size()) preview(form, form.reports[size_t(chosen)], store);
        // Restored before the test for leaving, so the way out also puts the screen back.
        tesk::restorescreen(image, &save);
        if (chosen < 0 || size_t(chosen) >= form.reports.size()) break;
    }
}

}  // namespace cardfile
