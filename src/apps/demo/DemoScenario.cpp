#include "DemoScenario.h"

namespace brimlock::demo {

const std::map<char, int> &letterKeyCodes()
{
  static const std::map<char, int> codes = {{'t', 17}, {'o', 31}, {'l', 37}, {'v', 9},
                                            {'a', 0},  {'n', 45}, {'e', 14}};
  return codes;
}

QByteArray crossingRound(double at, const char *word, bool click, int back)
{
  QByteArray round;
  const auto line = [&](double step, const QByteArray &input) {
    at += step;
    round += "{\"at\": " + QByteArray::number(at, 'f', 2) + ", " + input + "}\n";
  };
  line(0.0, "\"move\": [3000, 0]");
  line(0.1, "\"move\": [20, 10]");
  for (const char *letter = word; *letter != '\0'; ++letter) {
    const QByteArray key = "\"key\": " + QByteArray::number(letterKeyCodes().at(*letter));
    line(0.05, key + ", \"down\": true");
    line(0.03, key + ", \"down\": false");
  }
  if (click) {
    line(0.1, "\"button\": 0, \"down\": true");
    line(0.05, "\"button\": 0, \"down\": false");
  }
  line(0.2, "\"move\": [" + QByteArray::number(-back) + ", 0]");
  return round;
}

} // namespace brimlock::demo
