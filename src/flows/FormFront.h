#pragma once
// The flows' front end on a window's form: each question in a Confirm box,
// each notice in its box, the progress on the page's label and bar, the
// busy cursor, the page locked for the run proper, and the entries trimmed
// in their boxes, where the user sees them.

#include "flows/Form.h"
#include "flows/FrontEnd.h"

#include <string_view>

namespace flows {

class FormFront : public FrontEnd {
public:
    // `page`: the page whose button started the run; kNoPage for notices alone.
    explicit FormFront(Form& form, Page page = kNoPage) : form_(form), page_(page) {}

    bool Ask(const Question& question) override;
    void Tell(const Notice& notice) override;
    // On the active page's label; another page: no label changes.
    void ShowProgressText(const std::u16string& text) override;
    void ShowPercent(std::optional<int> percent) override;
    void SetBusy(bool busy) override;
    void SetRunning(bool running) override;
    void Trimmed(Entry entry, const std::u16string& text) override;

private:
    std::string_view EditOf(Entry entry) const;

    Form& form_;
    Page page_;
};

} // namespace flows
