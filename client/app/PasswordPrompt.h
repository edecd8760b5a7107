#pragma once

#include <string>

namespace client {

class ChatInput;
class Graphics;

// The loading screen's optional question for a password, after the name's:
// the chat line takes it and shows a '*' for every character typed; Enter
// alone means none (the machine's own key). The password is never kept, nor
// drawn, nor sent: only the key made of it proves the name.
class PasswordPrompt {
  public:
    static constexpr const char* kPromptText = "Password for other machines (Enter alone: none):";

    void Start() { asking_ = true; }
    bool IsAsking() const { return asking_; }
    // While asking, once per frame, with whether Enter was pressed in it:
    // true once answered, with the password in UTF-8 (empty for none).
    bool Ask(bool enterPressed, ChatInput& chatInput, std::string& password);
    // The question and a '*' for every character typed so far.
    void Draw(Graphics& graphics, ChatInput& chatInput) const;
    // A '*' for every character of a code page 932 text.
    static std::string Masked(const char* cp932);

  private:
    bool asking_ = false;
};

}  // namespace client
