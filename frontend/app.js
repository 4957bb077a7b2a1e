// Brevane Wallet page files; the page loads index.html and its scripts from js/.
