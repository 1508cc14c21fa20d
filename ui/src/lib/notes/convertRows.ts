// The rows of the conversion of a text note into accounts, as the dialog edits them.

export interface ConvertRow {
  title: string;
  username: string;
  password: string;
  url: string;
  notes: string;
}

export function emptyRow(): ConvertRow {
  return { title: "", username: "", password: "", url: "", notes: "" };
}

// A row becomes an account when it has a name, a username or a password.
export function rowCounts(row: ConvertRow): boolean {
  return row.title.trim() !== "" || row.username.trim() !== "" || row.password !== "";
}

export function countedRows(rows: ConvertRow[]): ConvertRow[] {
  return rows.filter(rowCounts);
}
