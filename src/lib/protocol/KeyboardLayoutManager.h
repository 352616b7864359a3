#pragma once
// The keyboard languages of both ends of a protocol 1.8 connection: the local
// list, fixed at construction, and the list the server announced ("LSYN").
// A language is a two-letter code compared byte for byte (case matters); the
// wire form of a list is its codes run together without separator.
//
// A plain value used on the core thread; it logs what it receives.
#include <string>
#include <string_view>
#include <vector>

namespace brimlock {

class KeyboardLayoutManager
{
public:
  explicit KeyboardLayoutManager(const std::vector<std::string> &localLayouts);

  // Replaces the remote list by the text cut into two-letter codes; a text of
  // odd length is refused (logged) and the previous list stays.
  void setRemoteLayouts(std::string_view layouts);
  const std::vector<std::string> &getRemoteLayouts() const { return m_remoteLayouts; }
  const std::vector<std::string> &getLocalLayouts() const { return m_localLayouts; }
  // The remote codes absent from the local list, in remote order, joined by
  // ", "; empty when none is missing or the local list is empty.
  std::string getMissedLayouts() const;
  // True when the local list is empty or holds the code.
  bool isLayoutInstalled(const std::string &layout) const;
  // The local codes run together: the "LSYN" text.
  std::string getSerializedLocalLayouts() const;

private:
  std::vector<std::string> m_remoteLayouts;
  std::vector<std::string> m_localLayouts;
};

} // namespace brimlock
