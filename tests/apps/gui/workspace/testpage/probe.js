window.probeLoaded = (window.probeLoaded || 0) + 1;
