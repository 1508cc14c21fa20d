// Chinese and Latin words without the space between them ("搜索API Keys"), and a space after
// a Chinese punctuation mark or before one ("一栏。 第一次"), in the text as drawn and in the
// fields' prompts: of the open dialog when one is open (the page behind it has its own check),
// else of the page. The layout test reads it at both widths, and the accessibility check of
// every view and dialog reads it too.
export const spacingFaults = (page) =>
  page.evaluate(() => {
    // Curly quotes stand in Latin text too ("resolving “host”: …"), so a space beside them is a
    // fault only where the other side is Chinese.
    const fault = /\p{Script=Han}[A-Za-z]|[A-Za-z]\p{Script=Han}|[，。、；：？！）」》] +\S|\S +[，。、；：？！（「《]|” +\p{Script=Han}|\p{Script=Han} +“/u;
    const root = document.querySelector('[role="dialog"], [role="alertdialog"]') ?? document.body;
    const texts = [root.innerText, ...[...root.querySelectorAll("[placeholder]")].map((el) => el.placeholder)];
    const found = new Set();
    for (const text of texts)
      for (const line of text.split("\n")) if (fault.test(line)) found.add(line.trim());
    return [...found];
  });
