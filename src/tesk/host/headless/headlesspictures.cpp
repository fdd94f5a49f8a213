// The headless host's pictures: "png FILE" writes the screen as it is at that point
// of the script, "record FILE" an animated GIF of the rest of the run, "picture"
// sets how they look.
#include <algorithm>
#include <sstream>

#include <tesk/host/headless/headless.h>
#include <tesk/host/picture/animation.h>

namespace tesk {

namespace {

std::string restofline(std::istream& in) {
    std::string rest;
    std::getline(in, rest);
    const size_t first = rest.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = rest.find_last_not_of(" \t\r");
    return rest.substr(first, last - first + 1);
}

}  // namespace

bool parsepicturecommand(Script& s, const std::string& cmd, std::istream& in) {
    if (cmd == "png" || cmd == "record") {
        const std::string file = restofline(in);
        if (file.empty()) throw std::runtime_error(cmd + " wants a file name");
        if (cmd == "png") s.png(file);
        else s.record(file);
        return true;
    }
    if (cmd != "picture") return false;
    std::string word;
    bool any = false;
    while (in >> word) {
        any = true;
        if (word == "cursor") s.look.cursor = true;
        else if (word == "nocursor") s.look.cursor = false;
        else if (word == "green") s.look.phosphor = Phosphor::green;
        else if (word == "amber") s.look.phosphor = Phosphor::amber;
        else if (word == "white") s.look.phosphor = Phosphor::white;
        else throw std::runtime_error("picture takes cursor, nocursor, green, amber or white, not " + word);
    }
    if (!any) throw std::runtime_error("picture wants cursor, nocursor, green, amber or white");
    return true;
}

void HeadlessHost::startpictures() {
    animation_.reset();
    // Without its font no picture can be drawn: better said before the program starts.
    const auto& ev = script_.events;
    if (std::any_of(ev.begin(), ev.end(),
                    [](const ScriptEvent& e) { return e.kind == ScriptEvent::png || e.kind == ScriptEvent::record; }))
        consolefont(script_.start.codepage);
}

void HeadlessHost::picture(const ScriptEvent& e) {
    if (e.kind == ScriptEvent::png) {
        const Screen s = screennow();
        writepng(render(s, consolefont(s.codepage), script_.look), e.file);
    } else if (e.kind == ScriptEvent::record) {
        if (animation_) {  // a second record ends the first
            animation_->frame(screennow(), now_);
            animation_->finish(now_);
        }
        animation_ = std::make_shared<Animation>(e.file, script_.look);
        animation_->frame(screennow(), now_);
    }
}

void HeadlessHost::recordframe() {
    if (animation_) animation_->frame(screennow(), now_);
}

void HeadlessHost::endpictures() {
    // Pictures asked for after the program ended show how it left the screen, rather
    // than leave a file missing.
    for (size_t i = next_; i < script_.events.size(); i++)
        if (script_.events[i].kind == ScriptEvent::png || script_.events[i].kind == ScriptEvent::record)
            picture(script_.events[i]);
    if (!animation_) return;
    const auto a = std::move(animation_);
    a->frame(screennow(), now_);
    a->finish(now_);
}

}  // namespace tesk
