import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The page is loaded from the GUI's resources (qrc:/workspace/index.html) by the web engine of
// Debian's Qt 6.4, so nothing newer than Chrome 102 may reach the output. The build folder is
// given by the CMake build (TOLVANE_PAGE_OUT) so that no built file lands in the source tree.
export default defineConfig({
  base: './',
  plugins: [react()],
  build: {
    target: 'chrome102',
    cssTarget: 'chrome102',
    outDir: process.env.TOLVANE_PAGE_OUT || 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    modulePreload: false,
    // Fonts stay files of their own: the style sheet refers to them by relative path.
    assetsInlineLimit: 0,
    reportCompressedSize: false,
  },
  server: { fs: { allow: ['..', '../..'] } },
  test: {
    environment: 'jsdom',
    include: ['test/**/*.test.{js,jsx}'],
    // The suite runs beside the whole C++ suite on a shared machine: rendering the editor in
    // jsdom can take seconds there.
    testTimeout: 60000,
  },
});
