// The two cloud catalogues the stand-in offers, with prices per million tokens
// as the catalogues list them.
import type { CatalogueModel } from "../../../web/core/api/types.ts";

type Row = [id: string, name: string, purpose: string, input: number | null, output: number | null];

function catalogue(currency: string, rows: Row[]): CatalogueModel[] {
  return rows.map(([model_id, display_name, purpose, input, output]) => ({
    model_id,
    display_name,
    purpose,
    pricing: input === null && output === null ? null : { prompt_per_million: input, completion_per_million: output, currency },
  }));
}

const OPENROUTER_ROWS: Row[] = [
  ["anthropic/claude-sonnet-4", "Claude Sonnet 4", "Длинные письма и аккуратный деловой стиль", 3, 15],
  ["anthropic/claude-opus-4", "Claude Opus 4", "Сложные разборы документов и переписки", 15, 75],
  ["anthropic/claude-3.5-haiku", "Claude 3.5 Haiku", "Быстрые короткие ответы", 0.8, 4],
  ["openai/gpt-4o", "GPT-4o", "Универсальная модель для чата и черновиков", 2.5, 10],
  ["openai/gpt-4o-mini", "GPT-4o mini", "Дёшево и быстро для простых вопросов", 0.15, 0.6],
  ["openai/gpt-4.1", "GPT-4.1", "Точное следование инструкциям, длинный контекст", 2, 8],
  ["openai/gpt-4.1-nano", "GPT-4.1 nano", "Самая дешёвая модель OpenAI для сортировки", 0.1, 0.4],
  ["openai/o3-mini", "o3-mini", "Рассуждения и расчёты по шагам", 1.1, 4.4],
  ["google/gemini-2.5-pro", "Gemini 2.5 Pro", "Большие таблицы и вложения целиком", 1.25, 10],
  ["google/gemini-2.5-flash", "Gemini 2.5 Flash", "Быстрые сводки длинных веток", 0.3, 2.5],
  ["google/gemini-2.0-flash-lite", "Gemini 2.0 Flash Lite", "Массовая обработка коротких текстов", 0.075, 0.3],
  ["google/gemma-3-27b-it", "Gemma 3 27B", "Открытая модель для простых задач", 0.1, 0.2],
  ["deepseek/deepseek-chat-v3", "DeepSeek V3", "Сильная и недорогая модель общего назначения", 0.3, 0.88],
  ["deepseek/deepseek-r1", "DeepSeek R1", "Рассуждения, проверка логики ответа", 0.5, 2.15],
  ["meta-llama/llama-3.3-70b-instruct", "Llama 3.3 70B", "Открытая модель для чата на русском и английском", 0.13, 0.4],
  ["meta-llama/llama-3.1-8b-instruct", "Llama 3.1 8B", "Очень дешёвые черновые ответы", 0.02, 0.05],
  ["meta-llama/llama-4-maverick", "Llama 4 Maverick", "Картинки и длинные документы", 0.15, 0.6],
  ["mistralai/mistral-large", "Mistral Large", "Европейская модель для официальной переписки", 2, 6],
  ["mistralai/mistral-small-3.1-24b-instruct", "Mistral Small 3.1", "Быстрые ответы и извлечение фактов", 0.05, 0.1],
  ["mistralai/codestral-2501", "Codestral", "Пишет и разбирает код, формулы и скрипты", 0.3, 0.9],
  ["qwen/qwen-2.5-72b-instruct", "Qwen 2.5 72B", "Хорошо понимает русский, недорого", 0.12, 0.39],
  ["qwen/qwen-2.5-coder-32b-instruct", "Qwen 2.5 Coder 32B", "Программирование и таблицы", 0.06, 0.15],
  ["qwen/qwen3-235b-a22b", "Qwen3 235B", "Крупная открытая модель для сложных вопросов", 0.13, 0.6],
  ["x-ai/grok-3-mini", "Grok 3 mini", "Короткие рассуждения, быстрые ответы", 0.3, 0.5],
  ["x-ai/grok-3", "Grok 3", "Развёрнутые ответы и анализ", 3, 15],
  ["cohere/command-r-plus", "Command R+", "Ответы по найденным фрагментам с цитатами", 2.5, 10],
  ["perplexity/sonar", "Sonar", "Поиск в интернете со ссылками на источники", 1, 1],
  ["microsoft/phi-4", "Phi-4", "Маленькая модель для классификации писем", 0.07, 0.14],
  ["nousresearch/hermes-3-llama-3.1-70b", "Hermes 3 70B", "Творческие тексты и поздравления", 0.12, 0.3],
  ["liquid/lfm-7b", "LFM 7B", "Самые дешёвые короткие ответы", 0.0015, 12.5],
  ["openrouter/auto", "Auto Router", "Каталог сам выбирает модель под запрос", null, null],
  ["moonshotai/kimi-k2:free", "Kimi K2 (free)", "Бесплатная модель с ограничением запросов", 0, 0],
];

const POLZA_ROWS: Row[] = [
  ["gpt-4o", "GPT-4o", "Универсальная модель для чата и черновиков", 290, 1160],
  ["gpt-4o-mini", "GPT-4o mini", "Дёшево и быстро для простых вопросов", 18, 70],
  ["gpt-4.1", "GPT-4.1", "Точное следование инструкциям, длинный контекст", 230, 930],
  ["o4-mini", "o4-mini", "Рассуждения и расчёты по шагам", 128, 510],
  ["claude-sonnet-4", "Claude Sonnet 4", "Длинные письма и аккуратный деловой стиль", 350, 1740],
  ["claude-3.5-haiku", "Claude 3.5 Haiku", "Быстрые короткие ответы", 93, 465],
  ["claude-opus-4", "Claude Opus 4", "Сложные разборы документов и переписки", 1740, 8700],
  ["gemini-2.5-pro", "Gemini 2.5 Pro", "Большие таблицы и вложения целиком", 145, 1160],
  ["gemini-2.5-flash", "Gemini 2.5 Flash", "Быстрые сводки длинных веток", 35, 290],
  ["deepseek-v3", "DeepSeek V3", "Сильная и недорогая модель общего назначения", 32, 100],
  ["deepseek-r1", "DeepSeek R1", "Рассуждения, проверка логики ответа", 60, 250],
  ["yandexgpt-5-pro", "YandexGPT 5 Pro", "Российская модель, деловой русский язык", 1200, 1200],
  ["yandexgpt-5-lite", "YandexGPT 5 Lite", "Быстрые ответы на русском", 200, 200],
  ["gigachat-2-max", "GigaChat 2 Max", "Российская модель для официальных писем", 1950, 1950],
  ["gigachat-2-pro", "GigaChat 2 Pro", "Сводки и ответы на русском", 1500, 1500],
  ["gigachat-2-lite", "GigaChat 2 Lite", "Простые задачи на русском", 200, 200],
  ["t-pro-it-2.0", "T-Pro 2.0", "Открытая русскоязычная модель", 40, 160],
  ["qwen3-235b", "Qwen3 235B", "Крупная открытая модель для сложных вопросов", 16, 70],
  ["qwen2.5-coder-32b", "Qwen 2.5 Coder 32B", "Программирование и формулы в таблицах", 8, 20],
  ["llama-3.3-70b", "Llama 3.3 70B", "Открытая модель для чата", 15, 45],
  ["mistral-large", "Mistral Large", "Официальная переписка на нескольких языках", 230, 700],
  ["grok-3-mini", "Grok 3 mini", "Короткие рассуждения, быстрые ответы", 35, 58],
  ["sonar-pro", "Sonar Pro", "Поиск в интернете со ссылками на источники", 350, 1740],
  ["whisper-large-v3", "Whisper Large v3", "Расшифровка аудио", null, null],
];

export const CATALOGUES: Readonly<Record<string, { title: string; models: CatalogueModel[] }>> = {
  openrouter: { title: "OpenRouter", models: catalogue("USD", OPENROUTER_ROWS) },
  polza: { title: "Polza.ai", models: catalogue("RUB", POLZA_ROWS) },
};

/** The catalogues in the order the service lists them. */
export const PROVIDER_IDS = ["openrouter", "polza"] as const;
