import { AlertTriangle } from 'lucide-react';
import { useShell } from '../shell.js';
import { unreachableComputers } from '../layout.js';

// The computers of the layout that the pointer cannot reach, named in a warning; nothing when
// every computer can be reached.
export default function UnreachableWarning({ computers, columns, rows }) {
  const { t } = useShell();
  const names = unreachableComputers(computers, columns, rows);
  if (!names.length) return null;
  const warning = t(
    names.length === 1
      ? 'The pointer cannot reach {names}: it touches no computer that leads to this one.'
      : 'The pointer cannot reach {names}: they touch no computer that leads to this one.',
    { names: names.join(', ') },
  );
  // A sentence that ends in a full-width stop needs no blank before the next one.
  const gap = /[。！？]$/.test(warning) ? '' : ' ';
  return (
    <div className="notice unreachable">
      <AlertTriangle size={16} aria-hidden="true" />
      <span>
        {warning}
        {gap}
        {t('Place each computer beside another so that the pointer can cross over to it.')}
      </span>
    </div>
  );
}
