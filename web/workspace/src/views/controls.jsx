import { AlertTriangle } from 'lucide-react';

// The small controls that several views draw alike.

// An on-off switch: a button with the role "switch" whose checked state is its value.
export function Switch({ checked, label, disabled, onChange }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={Boolean(checked)}
      aria-label={label}
      className={`switch${checked ? ' on' : ''}`}
      disabled={disabled}
      onClick={() => onChange(!checked)}
    >
      <span className="knob" />
    </button>
  );
}

// One option of a row of choices, pressed and marked while it is the chosen one.
export function Choice({ pressed, disabled, onClick, children }) {
  return (
    <button
      type="button"
      className={`choice${pressed ? ' selected' : ''}`}
      aria-pressed={pressed}
      disabled={disabled}
      onClick={onClick}
    >
      {children}
    </button>
  );
}

// A warning block with its text (already translated); nothing for an empty text.
export function Alert({ text }) {
  if (!text) return null;
  return (
    <div className="banner" role="alert">
      <AlertTriangle size={16} aria-hidden="true" />
      <span>{text}</span>
    </div>
  );
}
