#pragma once

#include "gui/layout/KeySequence.h"

#include <QPushButton>

// A button that records a key combination or mouse button: a click starts a
// recording, which takes the keyboard until the sequence is complete or the
// button loses the focus. A recording that ends without a valid sequence
// shows the saved one again. Emits keySequenceChanged at the end of every
// recording. GUI main thread only.
class KeySequenceWidget : public QPushButton
{
  Q_OBJECT

public:
  explicit KeySequenceWidget(QWidget *parent = nullptr, const KeySequence &sequence = KeySequence());

  // Replaces the current and the saved sequence and ends a recording,
  // without emitting keySequenceChanged.
  void setKeySequence(const KeySequence &sequence);
  const KeySequence &keySequence() const { return m_keySequence; }
  bool isRecording() const { return m_recording; }

  void startRecording();
  void stopRecording();
  // Shows the current sequence as a hotkey condition.
  void updateOutput();

signals:
  void keySequenceChanged();

protected:
  bool event(QEvent *event) override;
  void mousePressEvent(QMouseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;

private:
  KeySequence m_keySequence;
  KeySequence m_savedSequence;
  bool m_recording = false;
  const QString m_mousePrefix = QStringLiteral("mousebutton(");
  const QString m_mousePostfix = QStringLiteral(")");
  const QString m_keyPrefix = QStringLiteral("keystroke(");
  const QString m_keyPostfix = QStringLiteral(")");
};
