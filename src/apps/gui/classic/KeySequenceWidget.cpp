#include "gui/classic/KeySequenceWidget.h"

#include <QKeyEvent>
#include <QMouseEvent>

KeySequenceWidget::KeySequenceWidget(QWidget *parent, const KeySequence &sequence)
    : QPushButton(parent), m_keySequence(sequence), m_savedSequence(sequence)
{
  setFocusPolicy(Qt::NoFocus);
  updateOutput();
}

void KeySequenceWidget::setKeySequence(const KeySequence &sequence)
{
  m_keySequence = sequence;
  m_savedSequence = sequence;
  m_recording = false;
  updateOutput();
}

void KeySequenceWidget::startRecording()
{
  m_keySequence = KeySequence();
  setDown(true);
  setFocus();
  grabKeyboard();
  m_recording = true;
}

void KeySequenceWidget::stopRecording()
{
  if (!m_keySequence.isValid()) {
    m_keySequence = m_savedSequence;
    updateOutput();
  }
  setDown(false);
  // Not recording any more before the focus moves on, so that the focus
  // loss does not end the recording a second time.
  m_recording = false;
  focusNextChild();
  releaseKeyboard();
  emit keySequenceChanged();
}

void KeySequenceWidget::updateOutput()
{
  const bool mouse = m_keySequence.isMouseButton();
  setText((mouse ? m_mousePrefix : m_keyPrefix) + m_keySequence.toString() +
          (mouse ? m_mousePostfix : m_keyPostfix));
}

bool KeySequenceWidget::event(QEvent *event)
{
  if (m_recording) {
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::ShortcutOverride:
      event->accept();
      return true;
    case QEvent::KeyPress:
      keyPressEvent(static_cast<QKeyEvent *>(event));
      return true;
    case QEvent::FocusOut:
      stopRecording();
      break;
    default:
      break;
    }
  }
  return QPushButton::event(event);
}

void KeySequenceWidget::mousePressEvent(QMouseEvent *event)
{
  event->accept();
  if (!m_recording) {
    startRecording();
    return;
  }
  if (m_keySequence.appendMouseButton(static_cast<int>(event->button()))) {
    stopRecording();
  }
  updateOutput();
}

void KeySequenceWidget::keyPressEvent(QKeyEvent *event)
{
  event->accept();
  if (!m_recording) {
    return;
  }
  if (m_keySequence.appendKey(event->key(), static_cast<int>(event->modifiers()))) {
    stopRecording();
  }
  updateOutput();
}
