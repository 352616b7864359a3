import { useEffect, useRef } from 'react';
import { meterPercent } from '../../audio.js';
import { subscribeLevel } from '../../level.js';
import { useShell } from '../../shell.js';

function scale(percent) {
  return `scaleX(${percent / 100})`;
}

// The microphone's level: a bar scaled to the level's per cent. It starts from the level of the
// state (percent) and then follows the program's level messages by itself, changing only the
// bar's transform (drawn by the compositor, no layout) and its value, without rendering
// anything again.
export default function LevelMeter({ percent }) {
  const { t } = useShell();
  const meter = useRef(null);
  const bar = useRef(null);
  useEffect(
    () =>
      subscribeLevel((level) => {
        const shown = meterPercent(level);
        if (bar.current) bar.current.style.transform = scale(shown);
        if (meter.current) meter.current.setAttribute('aria-valuenow', String(Math.round(shown)));
      }),
    [],
  );
  return (
    <div
      ref={meter}
      className="meter"
      role="meter"
      aria-label={t('Microphone level')}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(percent)}
    >
      <div ref={bar} className="meter-bar" style={{ transform: scale(percent) }} />
    </div>
  );
}
