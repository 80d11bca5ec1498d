// Starts `lyn --lsp` for LYN-BASIC listings; everything else is the server's.
import * as vscode from 'vscode';
import { LanguageClient, LanguageClientOptions, ServerOptions } from 'vscode-languageclient/node';

let client: LanguageClient | undefined;

export async function activate(_context: vscode.ExtensionContext): Promise<void> {
  const command = vscode.workspace.getConfiguration('lyn').get<string>('path', 'lyn');
  const server: ServerOptions = { command, args: ['--lsp'] };
  const options: LanguageClientOptions = {
    documentSelector: [
      { scheme: 'file', language: 'lyn-basic' },
      { scheme: 'untitled', language: 'lyn-basic' },
    ],
  };
  client = new LanguageClient('lyn', 'LYN-BASIC', server, options);
  await client.start();
}

export function deactivate(): Thenable<void> | undefined {
  return client?.stop();
}
